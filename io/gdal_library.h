// GDAL as this program uses it: drivers registered once, and its messages kept for the errors
// we throw instead of printed to stderr.
#pragma once

#include <string>

namespace io {

// Registers GDAL's drivers once; safe from any thread.
void registerGdal();

// While it lives, the failures GDAL reports on this thread are collected here and not printed.
// GDAL keeps error handlers per thread, and rows may be read on another thread than the one
// that opened the raster, so each call into GDAL holds one of these.
class GdalMessages {
public:
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    // The failures GDAL reported, in order and without repeats, or fallback when there were none.
    std::string text(const std::string& fallback) const;
    // Whether one of them was a failed allocation.
    bool outOfMemory() const { return m_outOfMemory; }

    void add(bool outOfMemory, const char* message) noexcept;

private:
    std::string m_text;
    std::string m_last;
    int m_count = 0;
    bool m_outOfMemory = false;
};

} // namespace io
