// Pictures for textured meshes: made from the rows of a height map as PNG files, and the files
// an OBJ or PLY needs beside it (the picture, and an OBJ's material).
#pragma once

#include "core/internal/texture/png_encoder.h"
#include "core/shaded_relief.h"
#include "core/texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace core {

namespace platform {
class ExclusiveFile;
}

// Files a run has written beside its target, to be put in place together with its output.
using SideFiles = std::vector<std::unique_ptr<platform::ExclusiveFile>>;

// Writes the values of row y (top first) of a whole image to values.
using ReadValues = std::function<void(std::int32_t y, double* values)>;

// Takes the rows of one picture, top first: one byte a pixel for grey, three for RGB.
class PictureRows {
public:
    virtual ~PictureRows() = default;
    // Called once, before the first row.
    virtual void begin(std::int32_t width, std::int32_t height, PngColour colour) = 0;
    virtual void addRow(const std::uint8_t* pixels) = 0;
};

// The RGB rows of colour values (red + 256 * green + 65536 * blue), as a BMP's pixels are.
void colourRows(std::int32_t width, std::int32_t height, const ReadValues& read, PictureRows& out);

// The grey rows of the shaded relief of the values, NaN for no data.
void reliefRows(std::int32_t width, std::int32_t height, const ReadValues& read, const ReliefScale& scale,
                PictureRows& out);

// Rows into a PNG file (a PngEncoder begun with the first of them).
class PngRows : public PictureRows {
public:
    void begin(std::int32_t width, std::int32_t height, PngColour colour) override;
    void addRow(const std::uint8_t* pixels) override;
    // The file; every row must have been added.
    std::string finish();

private:
    std::optional<PngEncoder> m_png;
};

// Whether the file at path was written by this program, so that a later run may replace it: a
// material whose first line is ours, a PNG with our mark, a file that already holds bytes, or a
// picture that a material or PLY of ours beside it names (a picture copied as it was has no mark).
// A link is never ours.
bool replaceableFile(const std::string& path, const std::string& bytes);

// The material file of a textured OBJ, naming pictureFile.
std::string materialText(const std::string& pictureFile);

// Writes texture's material and, unless it already lies there, its picture into folder, each
// as the run writes its output: made new beside its place, never the image at protectedPath, and
// added to made, to be put in place with the output or removed. Throws OutputError.
void writeMaterialFiles(const MeshTexture& texture, const std::string& folder, const std::string& protectedPath,
                        SideFiles& made);

} // namespace core
