// GDAL's drivers and error messages.
#include "io/gdal_library.h"

#include <cpl_conv.h>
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
        // GDAL would otherwise load every gdal_*.so and ogr_*.so in the folders GDAL_DRIVER_PATH
        // names, and run every gdal_*.py in those of GDAL_PYTHON_DRIVER_PATH: whoever sets the
        // environment, or plants a file where it points, would run code inside this program. Set
        // here, the options outweigh the environment; "disable" turns the search for shared
        // libraries off, and an empty list leaves the scripts none to look in (without it, GDAL
        // would look for scripts in a folder named "disable" under the current one). The drivers
        // built into GDAL are all there is.
        CPLSetConfigOption("GDAL_DRIVER_PATH", "disable");
        CPLSetConfigOption("GDAL_PYTHON_DRIVER_PATH", "");
        const GdalMessages quiet; // nothing GDAL says while registering is worth printing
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
