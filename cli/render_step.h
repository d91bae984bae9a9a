// terrafold-cli --render: a picture of each mesh written, drawn in software from the mesh file.
#pragma once

#include "core/generation.h"

#include <string>

namespace cli {

// What --render and --render-size ask for.
struct RenderRequest {
    std::string target; // a PNG file, or a folder ending in '/' that gets IMAGE_NAME.png per image
    int width = 1024;
    int height = 768;

    bool intoFolder() const noexcept { return !target.empty() && target.back() == '/'; }
};

// Reads "WxH" into request's size, each side 1 .. core::kMaxRenderSide; false when text is no
// such size (request is left as it was).
bool parseRenderSize(const std::string& text, RenderRequest& request);

// Why the pictures of request cannot be written, checked before any mesh is begun (a folder
// that does not exist, a file name that is a folder), or an empty text.
std::string renderTargetProblem(const RenderRequest& request);

// The picture file of image: the target, or the image's name without its extension in the
// target folder, with ".png".
std::string picturePathOf(const RenderRequest& request, const std::string& image);

// Reads back the mesh params' run wrote at meshPath (within the viewer's triangle budget), draws
// it from its first camera, draped with the image's own picture when the mesh has texture
// coordinates and no picture was given, and writes the PNG at picturePath. Returns what to tell
// the user of it: "1024x768, 5,390 triangles". Throws core::Error naming the file.
std::string renderPicture(const core::GenerationParams& params, const std::string& meshPath,
                          const std::string& picturePath, const RenderRequest& request);

} // namespace cli
