// HeightImage: loads BMP headers, then hands out rows of pixel values on demand.
#include "core/internal/bmp/height_image.h"

#include "core/error.h"
#include "core/internal/bmp/bmp_header.h"
#include "core/internal/bmp/bmp_pixels.h"
#include "core/internal/bmp/byte_source.h"
#include "core/internal/bmp/rle_decoder.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace core {

namespace {

struct FreeDeleter {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};

} // namespace

struct HeightImage::Impl {
    std::int32_t width = 0;
    std::int32_t height = 0;
    BmpLayout layout;
    std::optional<RowConverter> converter;
    // Uncompressed images: the open source and one reusable row.
    std::unique_ptr<ByteSource> source;
    std::vector<std::uint8_t> row;
    // Run-length images: one palette index per pixel, rows in stored order.
    std::unique_ptr<std::uint8_t[], FreeDeleter> indices;
};

namespace {

std::size_t toSize(std::uint64_t n) {
    if (n > std::numeric_limits<std::size_t>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(n);
}

} // namespace

HeightImage::HeightImage() : m_impl(std::make_unique<Impl>()) {}

HeightImage::~HeightImage() = default;

void HeightImage::loadFromFile(const std::string& path) {
    release();
    withMemoryMessage(kNoMemoryForImage, [&] { load(openFileSource(path)); });
}

void HeightImage::loadFromMemory(std::span<const std::uint8_t> bytes) {
    release();
    withMemoryMessage(kNoMemoryForImage, [&] { load(makeMemorySource(bytes)); });
}

void HeightImage::load(std::unique_ptr<ByteSource> source) {
    if (source->size() == 0) {
        return; // an empty file is an image without pixels
    }
    Impl next;
    next.layout = readBmpLayout(*source);
    next.converter.emplace(next.layout);
    const BmpLayout& l = next.layout;
    const auto width = static_cast<std::uint64_t>(l.width);
    const auto height = static_cast<std::uint64_t>(l.height);
    if (l.format == BmpPixelFormat::Rle4 || l.format == BmpPixelFormat::Rle8) {
        // W, H < 2^31: the product fits in 64 bits. calloc hands out zero pages lazily, so rows
        // the stream never reaches cost no memory. The file is not needed after decoding.
        const std::size_t count = toSize(width * height);
        if (count > 0) {
            next.indices.reset(static_cast<std::uint8_t*>(std::calloc(count, 1)));
            if (next.indices == nullptr) {
                throw std::bad_alloc();
            }
        }
        decodeRle(*source, l.dataOffset, l.format == BmpPixelFormat::Rle4, width, height,
                  std::span<std::uint8_t>(next.indices.get(), count));
    } else {
        // Only a picture with rows has had its row size checked against the file: a forged
        // width with 0 rows must not allocate a row of gigabytes that is never read.
        if (height > 0) {
            next.row.resize(toSize(l.rowBytes));
        }
        next.source = std::move(source);
    }
    next.width = next.layout.width;
    next.height = next.layout.height;
    *m_impl = std::move(next);
}

std::int32_t HeightImage::width() const noexcept {
    return m_impl->width;
}

std::int32_t HeightImage::height() const noexcept {
    return m_impl->height;
}

void HeightImage::readRow(std::int32_t y, std::uint32_t* out) {
    Impl& m = *m_impl;
    if (y < 0 || y >= m.height) {
        throw std::out_of_range("HeightImage::readRow: row out of range");
    }
    const auto stored = static_cast<std::uint64_t>(m.layout.bottomUp ? m.height - 1 - y : y);
    const auto width = static_cast<std::size_t>(m.width);
    if (m.source == nullptr) {
        if (width > 0) {
            m.converter->convertIndices(m.indices.get() + stored * width, out, width);
        }
        return;
    }
    m.source->readAt(m.layout.dataOffset + stored * m.layout.stride, m.row.data(), m.row.size());
    m.converter->convertStored(m.row.data(), out, width);
}

void HeightImage::release() noexcept {
    *m_impl = Impl{};
}

} // namespace core
