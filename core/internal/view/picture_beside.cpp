// The picture beside a mesh file.
#include "core/internal/view/picture_beside.h"

#include "core/error.h"

#include <filesystem>

namespace core {

// Takes an absolute name as it is and joins any other to the mesh's folder, so "c.png" beside
// "a/b.obj" is read from "a/c.png"; an Error yields an empty picture.
TexturePicture pictureBeside(const std::string& meshPath, const std::string& name) {
    if (name.empty()) {
        return {};
    }
    try {
        const std::filesystem::path picture(name);
        const std::filesystem::path path =
            picture.is_absolute() ? picture : std::filesystem::path(meshPath).parent_path() / picture;
        return readTexturePicture(path.string());
    } catch (const Error&) {
        return {};
    }
}

} // namespace core
