// GDAL's drivers and error messages.
#include "io/gdal_library.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace io {

namespace {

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
}

GdalMessages::~GdalMessages() {
    CPLPopErrorHandler();
}

void throwGdalFailure(const GdalMessages& messages, const std::string& fallback, core::Cause cause) {
    if (messages.outOfMemory()) {
        throw core::MemoryError(messages.text(core::kNoMemoryForImage));
    }
    throw core::ImageError(messages.text(fallback), cause);
}

void GdalMessages::add(bool outOfMemory, const char* message) noexcept {
    m_outOfMemory = m_outOfMemory || outOfMemory;
    if (!m_first.empty() || message == nullptr) {
        return;
    }
    // Called from inside GDAL, where no exception may pass: a message that cannot be kept is lost.
    try {
        m_first = message;
    } catch (...) {
        m_outOfMemory = true;
    }
}

} // namespace io
