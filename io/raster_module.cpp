// Loading the terrafold_raster module once, from beside the executable.
#include "io/raster_module.h"

#include "core/error.h"
#include "io/raster_module_entry.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace io {

namespace {

namespace fs = std::filesystem;

// What loading gave: the opener, or why there is none.
struct LoadedModule {
    RasterOpener open = nullptr;
    std::string problem;
};

std::string lastDlError() {
    const char* text = dlerror();
    return text != nullptr ? text : "no reason given";
}

LoadedModule loadModule() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return {nullptr,
                "Cannot read rasters: the folder of the terrafold_raster module is unknown, as "
                "/proc/self/exe cannot be read (" +
                    error.message() + ")"};
    }
    const fs::path folder = executable.parent_path();
    const std::string program = executable.filename().string();
    const fs::path candidates[] = {folder / TERRAFOLD_RASTER_MODULE_FILE,
                                   folder / TERRAFOLD_INSTALLED_MODULE_DIR / TERRAFOLD_RASTER_MODULE_FILE};
    std::string reasons;
    for (const fs::path& candidate : candidates) {
        const bool present = fs::exists(candidate, error);
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            if (present) {
                // The module is there but a library it needs (GDAL) is not: looking further would
                // only hide that.
                return {nullptr, "Cannot read rasters: the terrafold_raster module " + candidate.string() +
                                     " cannot be loaded (" + lastDlError() + ")"};
            }
            reasons += (reasons.empty() ? "" : "; ") + lastDlError();
            continue;
        }
        // The entry point is a function; POSIX guarantees the object pointer converts to it.
        const auto entry = reinterpret_cast<RasterOpener (*)(int)>(dlsym(handle, kRasterModuleEntry));
        if (entry == nullptr) {
            return {nullptr, "Cannot read rasters: " + candidate.string() + " is not a terrafold_raster module (" +
                                 lastDlError() + ")"};
        }
        const RasterOpener open = entry(kRasterModuleInterface);
        if (open == nullptr) {
            return {nullptr, "Cannot read rasters: the terrafold_raster module " + candidate.string() +
                                 " was built for another version of " + program};
        }
        return {open, {}};
    }
    return {nullptr, "Cannot read rasters: terrafold_raster module not found next to " + program + " or in " +
                         (folder / TERRAFOLD_INSTALLED_MODULE_DIR).lexically_normal().string() + " (" + reasons + ")"};
}

} // namespace

std::unique_ptr<core::HeightSource> openRasterWithModule(const std::string& path, std::int32_t band) {
    // Never unloaded: sources and exceptions made by its code may outlive any caller.
    static const LoadedModule module = loadModule();
    if (module.open == nullptr) {
        throw core::ImageError(module.problem, core::Cause::ImageUnreadable);
    }
    return module.open(path, band);
}

} // namespace io
