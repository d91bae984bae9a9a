// terrafold-cli --render: a picture of each mesh written.
#include "cli/render_step.h"

#include "core/view_camera.h"
#include "core/view_mesh.h"
#include "core/view_render.h"
#include "io/raster_module.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

namespace cli {

namespace {

namespace fs = std::filesystem;

// A whole number 1 .. kMaxRenderSide from the start of text up to end; nothing otherwise.
std::optional<int> side(const char* from, const char* end) {
    int value = 0;
    const auto [next, error] = std::from_chars(from, end, value);
    if (error != std::errc{} || next != end || value < 1 || value > core::kMaxRenderSide) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool parseRenderSize(const std::string& text, RenderRequest& request) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    const auto width = side(text.data(), text.data() + x);
    const auto height = side(text.data() + x + 1, text.data() + text.size());
    if (!width || !height) {
        return false;
    }
    request.width = *width;
    request.height = *height;
    return true;
}

std::string renderTargetProblem(const RenderRequest& request) {
    std::error_code error;
    if (request.intoFolder()) {
        if (!fs::is_directory(request.target, error)) {
            return "No folder \"" + request.target + "\" for the pictures; create it first";
        }
        return {};
    }
    if (fs::is_directory(request.target, error)) {
        return "\"" + request.target + "\" is a folder; write \"" + request.target + "/\" to put the pictures in it";
    }
    const fs::path folder = fs::path(request.target).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        return "No folder \"" + folder.string() + "\" for the picture \"" + request.target + "\"";
    }
    return {};
}

std::string picturePathOf(const RenderRequest& request, const std::string& image) {
    if (!request.intoFolder()) {
        return request.target;
    }
    return request.target + fs::path(image).stem().string() + ".png";
}

std::string renderPicture(const core::GenerationParams& params, const std::string& meshPath,
                          const std::string& picturePath, const RenderRequest& request) {
    const core::ViewMesh mesh = core::readViewMesh(meshPath);
    core::RenderOptions options;
    options.width = request.width;
    options.height = request.height;
    // The core reads no PNG or JPEG: a picture the user gave is not draped, the image's own is,
    // shrunk to about a texel a pixel where the mesh spans the picture, which keeps a large
    // image's fine detail from shimmering.
    core::RgbImage drape;
    if (!mesh.uvs.empty() && params.Mesh.textureImage.empty()) {
        drape = core::imageDrape(params, io::openRasterWithModule, std::max(request.width, request.height));
        options.drape = &drape;
    }
    const float aspect = static_cast<float>(request.width) / static_cast<float>(request.height);
    const core::RgbImage picture = core::renderView(mesh, core::firstCamera(mesh, aspect), options);
    core::writePngFile(picture, picturePath, params.FileName);
    return std::to_string(request.width) + "x" + std::to_string(request.height) + ", " + core::viewTriangleText(mesh);
}

} // namespace cli
