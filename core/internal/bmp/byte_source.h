// ByteSource: random-access reads of an image's bytes, from an open file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace core {

// The decoder reads headers, rows and run-length data through this one interface, so a file
// and a buffer in memory take the same code path. One call per row, never one per pixel.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Size in bytes, as it was when the source was opened.
    virtual std::uint64_t size() const noexcept = 0;

    // Copies n bytes starting at offset into dst.
    // Throws ImageError when fewer than n bytes can be read there.
    virtual void readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) = 0;
};

// Opens the regular file at path for reading and keeps it open until the source is destroyed.
// Throws ImageError "Unable to open file "path"" when it cannot be opened or is no regular file
// (a folder, a FIFO or a device is refused without blocking).
std::unique_ptr<ByteSource> openFileSource(const std::string& path);

// A source over a copy of bytes.
std::unique_ptr<ByteSource> makeMemorySource(std::span<const std::uint8_t> bytes);

} // namespace core
