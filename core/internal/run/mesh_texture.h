// The texture of a run: its picture, read or made before the output is created, and the files
// an OBJ or PLY names beside it.
#pragma once

#include "core/generation.h"
#include "core/internal/texture/picture_files.h"
#include "core/texture.h"

#include <memory>

namespace core {

// The texture params ask for, or null: the picture params.Mesh.textureImage names, or else one
// made from the whole image (its colours, or a shaded relief of its values). For an OBJ or PLY, also
// checks that the material and picture beside the output may be written. Throws Error, ImageError
// or OutputError before anything is written.
std::shared_ptr<const MeshTexture> prepareMeshTexture(const GenerationParams& params,
                                                      const HeightSourceOpener* openRaster);

// The picture a run makes from the whole of params' image, row by row into out: its colours (a
// BMP, an 8-bit colour raster), or else a shaded relief of its values. Throws ImageError.
void imagePictureRows(const GenerationParams& params, const HeightSourceOpener* openRaster, PictureRows& out);

// Writes what an OBJ or PLY names beside params' output (the picture, and an OBJ's material) into
// files made beside their places, added to made; the run puts them in place with its output.
void writeTextureFiles(const MeshTexture& texture, const GenerationParams& params, SideFiles& made);

} // namespace core
