// GDAL as this program uses it: drivers registered once, and its messages kept for the errors
// we throw instead of printed to stderr.
#pragma once

#include "core/error.h"

#include <string>

namespace io {

// Registers the drivers built into GDAL once, never a plugin the environment points at; safe
// from any thread.
void registerGdal();

// While it lives, the failures GDAL reports on this thread are kept here and not printed. GDAL
// keeps error handlers per thread, and rows may be read on another thread than the one that
// opened the raster, so each call into GDAL holds one of these.
class GdalMessages {
public:
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    // The first failure GDAL reported, or fallback when there was none. The first says what went
    // wrong ("Read error at row 32, ... got 240 bytes, expected 350"); the ones after it only
    // repeat that a block failed.
    std::string text(const std::string& fallback) const { return m_first.empty() ? fallback : m_first; }
    // Whether one of them was a failed allocation.
    bool outOfMemory() const { return m_outOfMemory; }

    void add(bool outOfMemory, const char* message) noexcept;

private:
    std::string m_first;
    bool m_outOfMemory = false;
};

// Throws what messages say went wrong: core::MemoryError when an allocation failed, else
// core::ImageError of cause with GDAL's first message, or fallback when it gave none.
[[noreturn]] void throwGdalFailure(const GdalMessages& messages, const std::string& fallback, core::Cause cause);

} // namespace io
