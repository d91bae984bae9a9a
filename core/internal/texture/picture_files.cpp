// Pictures for textured meshes, and the files an OBJ needs beside it.
#include "core/internal/texture/picture_files.h"

#include "core/error.h"
#include "core/internal/platform/exclusive_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace core {

namespace {

// Supplies the image bytes a textured mesh refers to, either taken unchanged from a PNG or JPEG or
// encoded row by row from raster values, and writes them to a folder with a material. colourRows
// and reliefRows call begin once on their PictureRows, then addRow from row 0 on; PngRows hands
// such calls to an encoder whose finish gives the bytes. What materialText writes is also what
// replaceableFile and namedByOurFile look for, so these have to change together.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr char kJpegSignature[] = "\xFF\xD8\xFF";
constexpr char kOurMaterial[] = "# Terrafold material";
// The zero byte inside belongs to the mark: 12 characters, the zero and 9 more make 22 bytes. Its
// length has to come from sizeof, as strlen would stop at 12.
constexpr char kOurPngMark[] = "tEXtSoftware\0Terrafold";

bool startsWith(const std::string& bytes, const char* prefix, std::size_t size) {
    return bytes.size() >= size && bytes.compare(0, size, prefix, size) == 0;
}

// The first bytes of a file, for a message: printable characters as they are, others in hex.
std::string firstBytesText(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i) {
        // Where char is signed, byte 0x89 would be negative and its shift would index before kHex;
        // unsigned, it gives digits 8 and 9.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            text += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        }
    }
    return text;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same result as an empty one; the caller has to tell
    // them apart.
    if (!in) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes, const std::string& protectedPath, SideFiles& made) {
    // made owns the file object before anything is created, so the caller still holds it if
    // creating or writing throws.
    made.push_back(std::make_unique<platform::ExclusiveFile>());
    made.back()->createBeside(path, protectedPath);
    made.back()->writeAll(bytes.data(), bytes.size());
}

// The first bytes of a file, at most size of them.
std::string fileStart(const std::string& path, std::size_t size) {
    std::string start(size, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    // gcount is what was really read: less than size for a short file, 0 for one that did not
    // open.
    start.resize(static_cast<std::size_t>(in.gcount()));
    return start;
}

// Whether a material or PLY of ours beside the picture at path names it: the files a run writes
// with a picture "STEM_texture.EXT" are "STEM.mtl" and "STEM.ply".
bool namedByOurFile(const std::filesystem::path& path) {
    const std::string picture = path.filename().string();
    const std::string stem = path.stem().string();
    constexpr std::string_view kSuffix = "_texture";
    if (!stem.ends_with(kSuffix)) {
        return false;
    }
    // For hill_texture.png the base is hill, so hill.mtl and hill.ply are searched.
    const std::filesystem::path base = path.parent_path() / stem.substr(0, stem.size() - kSuffix.size());
    constexpr std::size_t kHeaderBytes = 4096;
    const std::string material = fileStart(base.string() + ".mtl", kHeaderBytes);
    // The line breaks in the pattern make the name match as a whole line, with the CRLF endings of
    // materialText.
    if (material.starts_with(kOurMaterial) && material.find("\nmap_Kd " + picture + "\r\n") != std::string::npos) {
        return true;
    }
    const std::string ply = fileStart(base.string() + ".ply", kHeaderBytes);
    const std::size_t headerEnd = ply.find("\nend_header\n");
    // find gives npos, the largest value, for an absent comment, so each comparison fails both
    // then and for a match after the header. A header whose end is not within the 4096 bytes read
    // counts as not ours.
    return ply.starts_with("ply\n") && headerEnd != std::string::npos &&
           ply.find("\ncomment made by Terrafold\n") < headerEnd &&
           ply.find("\ncomment TextureFile " + picture + "\n") < headerEnd;
}

} // namespace

TexturePicture readTexturePicture(const std::string& path) {
    std::error_code error;
    // With an error code, a missing path gives false instead of a filesystem exception, and so
    // ends in this Error.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw Error("No picture file \"" + path + "\"", Cause::ImageUnreadable,
                    "texture picture \"" + path + "\" is not a file");
    }
    std::ifstream in(path, std::ios::binary);
    TexturePicture picture;
    picture.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A failed open sets the fail bit without the end-of-file bit, and is reported here instead of
    // as an empty picture.
    if (!in.good() && !in.eof()) {
        throw Error("Cannot read \"" + path + "\"", Cause::ImageUnreadable,
                    "texture picture \"" + path + "\" cannot be read");
    }
    picture.sourcePath = path;
    // The content decides the kind, whatever the extension; sizeof less 1 leaves out the literal's
    // closing zero.
    if (startsWith(picture.bytes, kPngSignature, sizeof kPngSignature - 1)) {
        picture.kind = TexturePicture::Kind::Png;
    } else if (startsWith(picture.bytes, kJpegSignature, sizeof kJpegSignature - 1)) {
        picture.kind = TexturePicture::Kind::Jpeg;
    } else {
        const std::string start = picture.bytes.empty() ? "it is empty"
                                                        : "it starts with \"" + firstBytesText(picture.bytes) + "\"";
        throw Error("Not a PNG or JPEG file \"" + path + "\"", Cause::ImageUnreadable,
                    "texture picture \"" + path + "\" is not a PNG or JPEG file (" + start + ")");
    }
    return picture;
}

void colourRows(std::int32_t width, std::int32_t height, const ReadValues& read, PictureRows& out) {
    out.begin(width, height, PngColour::Rgb);
    std::vector<double> values(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> pixels(3 * values.size());
    for (std::int32_t y = 0; y < height; ++y) {
        read(y, values.data());
        for (std::size_t x = 0; x < values.size(); ++x) {
            // A value is a packed colour with red in the low byte: 0x336699 gives red 0x99, green
            // 0x66, blue 0x33. It has to fit 32 bits unsigned; the top byte is dropped.
            const auto colour = static_cast<std::uint32_t>(values[x]);
            pixels[3 * x] = static_cast<std::uint8_t>(colour);
            pixels[3 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
            pixels[3 * x + 2] = static_cast<std::uint8_t>(colour >> 16);
        }
        out.addRow(pixels.data());
    }
}

void reliefRows(std::int32_t width, std::int32_t height, const ReadValues& read, const ReliefScale& scale,
                PictureRows& out) {
    out.begin(width, height, PngColour::Grey);
    const auto w = static_cast<std::size_t>(width);
    // Three rows at a time: the one shaded and those around it.
    std::vector<double> rows[3] = {std::vector<double>(w), std::vector<double>(w), std::vector<double>(w)};
    std::vector<std::uint8_t> grey(w);
    // The loop expects its current row in rows[1] already and reads one row ahead, so each row is
    // read once, in order.
    read(0, rows[1].data());
    for (std::int32_t y = 0; y < height; ++y) {
        const bool last = y + 1 == height;
        if (!last) {
            read(y + 1, rows[2].data());
        }
        const double* row = rows[1].data();
        // At the first and last row the row itself stands in for the missing neighbour; with
        // height 1 it is all three.
        shadeReliefRow(y == 0 ? row : rows[0].data(), row, last ? row : rows[2].data(), width, scale, grey.data());
        out.addRow(grey.data());
        // The two swaps exchange buffers without copying: current becomes previous, next becomes
        // current, and the oldest is left to be overwritten.
        std::swap(rows[0], rows[1]);
        std::swap(rows[1], rows[2]);
    }
}

void PngRows::begin(std::int32_t width, std::int32_t height, PngColour colour) {
    // Creates the encoder, so it has to come before addRow and finish.
    m_png.emplace(width, height, colour);
}

void PngRows::addRow(const std::uint8_t* pixels) {
    m_png->addRow(pixels);
}

std::string PngRows::finish() {
    return m_png->finish();
}

bool replaceableFile(const std::string& path, const std::string& bytes) {
    std::error_code error;
    // Tested first because the size and content checks below follow a link to its target.
    if (std::filesystem::is_symlink(path, error)) {
        return false;
    }
    // Comparing sizes first avoids reading a file that cannot be identical.
    if (std::filesystem::file_size(path, error) == bytes.size() && !error && fileBytes(path) == bytes) {
        return true;
    }
    // Our marks lie in the first bytes.
    const std::string existing = fileStart(path, 64);
    if (startsWith(existing, kOurMaterial, sizeof kOurMaterial - 1)) {
        return true;
    }
    // Our mark is the chunk right after the header.
    constexpr std::size_t kMarkAt = 8 + 25 + 4;
    // Signature 8, header chunk 25 (length 4, type 4, data 13, checksum 4) and the next chunk's
    // length 4 put the mark at 37; its 22 bytes end at 59, within the 64 read. The size test comes
    // first because compare throws when its start is past the end.
    const bool marked = startsWith(existing, kPngSignature, sizeof kPngSignature - 1) &&
                        existing.size() >= kMarkAt + sizeof kOurPngMark - 1 &&
                        existing.compare(kMarkAt, sizeof kOurPngMark - 1, kOurPngMark, sizeof kOurPngMark - 1) == 0;
    // A picture copied from the user's file need not carry our mark; only the files beside it can
    // show that a run wrote it.
    return marked || namedByOurFile(path);
}

std::string materialText(const std::string& pictureFile) {
    return std::string(kOurMaterial) + "\r\nnewmtl " + kTextureMaterial +
           "\r\nKa 1 1 1\r\nKd 1 1 1\r\nKs 0 0 0\r\nd 1\r\nillum 1\r\nmap_Kd " + pictureFile + "\r\n";
}

void writeMaterialFiles(const MeshTexture& texture, const std::string& folder, const std::string& protectedPath,
                        SideFiles& made) {
    const std::filesystem::path base(folder);
    if (!texture.materialFile.empty()) {
        writeFile((base / texture.materialFile).string(), materialText(texture.pictureFile), protectedPath, made);
    }
    const std::filesystem::path picture = base / texture.pictureFile;
    std::error_code error;
    // When the destination is the source picture itself, it is already in place and is not
    // rewritten. If the destination does not exist, equivalent gives false and the picture is
    // written.
    if (!texture.picture->sourcePath.empty() &&
        std::filesystem::equivalent(picture, texture.picture->sourcePath, error)) {
        return;
    }
    writeFile(picture.string(), texture.picture->bytes, protectedPath, made);
}

} // namespace core
