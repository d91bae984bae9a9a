// The picture a textured mesh carries: a PNG or JPEG named by the user, or one made from the
// height map itself (its colours, or a shaded relief of its values).
#pragma once

#include <memory>
#include <string>

namespace core {

struct GenerationParams;

struct TexturePicture {
    enum class Kind { Png, Jpeg };
    Kind kind = Kind::Png;
    std::string bytes;      // the whole file
    std::string sourcePath; // the file it was read from; empty for a picture made by the run

    const char* mimeType() const noexcept { return kind == Kind::Png ? "image/png" : "image/jpeg"; }
    const char* extension() const noexcept { return kind == Kind::Png ? ".png" : ".jpg"; }
};

// The name of the one material of a textured OBJ.
inline constexpr const char* kTextureMaterial = "terrain";

// What a textured mesh needs besides its vertices: the picture and, for an OBJ or PLY, the names of the
// files beside it that its text refers to.
struct MeshTexture {
    std::shared_ptr<const TexturePicture> picture;
    std::string materialFile; // "hill.mtl": an OBJ's mtllib, beside the mesh; empty for a PLY
    std::string pictureFile;  // "hill_texture.png": the material's map_Kd, beside the mesh
};

// The PNG or JPEG file at path, as it is. Throws Error naming the file when it cannot be read or
// is neither (told by its first bytes, not its name).
TexturePicture readTexturePicture(const std::string& path);

} // namespace core
