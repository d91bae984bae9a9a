// GDAL's drivers and error messages.
#include "io/gdal_library.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace io {

namespace {

// A damaged file can fail every block of a row; a few messages say what happened.
constexpr int kMaxMessages = 3;

void CPL_STDCALL collect(CPLErr level, CPLErrorNum number, const char* message) {
    if (level != CE_Failure && level != CE_Fatal) {
        return; // warnings about odd but readable files are not worth a user's attention
    }
    static_cast<GdalMessages*>(CPLGetErrorHandlerUserData())->add(number == CPLE_OutOfMemory, message);
}

} // namespace

void registerGdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        const GdalMessages quiet; // a plugin that fails to load would otherwise print
        GDALAllRegister();
    });
}

GdalMessages::GdalMessages() {
    CPLPushErrorHandlerEx(collect, this);
    CPLErrorReset();
}

GdalMessages::~GdalMessages() {
    CPLPopErrorHandler();
}

std::string GdalMessages::text(const std::string& fallback) const {
    return m_text.empty() ? fallback : m_text;
}

void GdalMessages::add(bool outOfMemory, const char* message) noexcept {
    m_outOfMemory = m_outOfMemory || outOfMemory;
    // Called from inside GDAL, where no exception may pass: a message that cannot be kept is lost.
    try {
        const std::string line = message != nullptr ? message : "";
        if (line.empty() || line == m_last || m_count == kMaxMessages) {
            return;
        }
        m_last = line;
        ++m_count;
        m_text += m_text.empty() ? line : "; " + line;
    } catch (...) {
        m_outOfMemory = true;
    }
}

} // namespace io
