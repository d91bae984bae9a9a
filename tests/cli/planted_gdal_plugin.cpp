// A GDAL driver plugin as someone might plant it where GDAL_DRIVER_PATH points: built as
// gdal_planted.so, it appends to the file TERRAFOLD_PLANTED_MARKER names when it is mapped and
// when GDAL calls its registration function. A program that never loads it leaves no such file.
#include <cstdio>
#include <cstdlib>

namespace {

void mark(const char* event) {
    const char* path = std::getenv("TERRAFOLD_PLANTED_MARKER");
    if (path == nullptr) {
        return;
    }
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fputs(event, file);
        std::fclose(file);
    }
}

[[gnu::constructor]] void mapped() {
    mark("library mapped\n");
}

} // namespace

// The name GDAL looks up in gdal_planted.so.
extern "C" [[gnu::visibility("default")]] void GDALRegister_planted() {
    mark("driver registered\n");
}
