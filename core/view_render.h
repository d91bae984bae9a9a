// A shaded picture of a mesh drawn in software, with no display: what `--render` writes, and the
// window's view draws the same lighting with OpenGL.
#pragma once

#include "core/generation.h"
#include "core/height_source.h"
#include "core/view_camera.h"
#include "core/view_mesh.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

using Rgb8 = std::array<std::uint8_t, 3>;

// Pixels, top row first, three bytes per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Rgb8 at(int x, int y) const noexcept; // black outside the picture
};

// The largest side of a picture renderView draws.
inline constexpr int kMaxRenderSide = 16384;

// The lighting both renderers use: a light over the viewer's left shoulder, both faces lit alike
// (the inside of a tube looks like its outside), ambient so that nothing is black.
inline constexpr float kViewAmbient = 0.30f;
inline constexpr float kViewDiffuse = 0.70f;
inline constexpr Vec3f kViewLightInCamera{-0.35f, 0.45f, 0.82f}; // right, up, towards the viewer
inline constexpr Rgb8 kViewBackground{46, 50, 58};
inline constexpr Rgb8 kViewSurface{196, 186, 168};
inline constexpr Rgb8 kViewEdge{24, 24, 28};

struct RenderOptions {
    int width = 1024;
    int height = 768;
    bool edges = false;              // every triangle's edges drawn over the shading
    Rgb8 surface = kViewSurface;     // the colour where no picture is draped
    const RgbImage* drape = nullptr; // draped through the mesh's uvs, when it has them
};

// Draws mesh as camera sees it: a perspective view with a depth buffer, each pixel lit by the
// normals of its triangle's corners interpolated (turned over where it faces away from the eye; a
// mesh without normals lit as facing it), a triangle cut where it crosses the near plane rather
// than dropped. Throws Error when a side of the
// picture is not within 1 .. kMaxRenderSide.
RgbImage renderView(const ViewMesh& mesh, const ViewCamera& camera, const RenderOptions& options);

// The picture as a PNG file's bytes: compressed (deflate), with filtered rows.
std::string pngBytes(const RgbImage& image);

// Writes the picture as a PNG file at path: made beside it under a hidden name and put in its
// place once complete, so path never holds half a picture and an old file there stays until then.
// Refuses the file at protectedPath (when not empty). Throws OutputError naming path.
void writePngFile(const RgbImage& image, const std::string& path, const std::string& protectedPath);

// The picture that a textured run of params makes from its image (the image's colours, or a
// shaded relief of a raster's values), as pixels to drape: read from the image again, and shrunk
// by averaging square blocks of pixels until neither side is above maxSide. openRaster opens an
// image that is not a BMP. Throws ImageError.
RgbImage imageDrape(const GenerationParams& params, const HeightSourceOpener& openRaster, int maxSide = 4096);

} // namespace core
