// The causes of the core's failures in plain words.
#include "core/error.h"

#include <cerrno>

namespace core {

// Translates between failure codes and the words a user reads: one function maps errno values from
// output calls to a Cause, the other maps a Cause to a short phrase. ImageError puts that phrase
// in front of the decoder's message, so a wording change here also shows in its explanations. The
// phrases are string literals, so callers may keep the pointer and need not free it.
const char* causeText(Cause cause) noexcept {
    switch (cause) {
    case Cause::ImageUnreadable:
        return "cannot open image";
    case Cause::NotBmp:
        return "not a BMP file";
    case Cause::UnsupportedBmp:
        return "unsupported BMP";
    case Cause::DamagedImage:
        return "damaged image";
    case Cause::ImageTooLarge:
        return "image too large";
    case Cause::ImageTooSmall:
        return "image too small";
    case Cause::FlatImage:
        return "flat image";
    case Cause::FileInUse:
        return "file in use";
    case Cause::FileInUseByOtherProgram:
        return "held by another program";
    case Cause::NoWritePermission:
        return "no write permission";
    case Cause::ReadOnlyFileSystem:
        return "read-only file system";
    case Cause::FolderMissing:
        return "folder not found";
    case Cause::OutputNotAFile:
        return "output not a file";
    case Cause::OutputIsImage:
        return "output is the image";
    case Cause::NameTaken:
        return "name taken";
    case Cause::DiskFull:
        return "disk full";
    case Cause::WriteFailed:
        return "cannot write file";
    case Cause::OutOfMemory:
        return "not enough memory";
    case Cause::NotARaster:
        return "not a readable raster";
    case Cause::MeshUnreadable:
        return "not a readable mesh";
    case Cause::MeshChanged:
        return "file changed while read";
    case Cause::NoSuchBand:
        return "no such band";
    case Cause::NoHeightData:
        return "no height data";
    case Cause::RegionOutside:
        return "region outside the image";
    case Cause::ThroughAxis:
        return "relief through the axis";
    case Cause::NoThread:
        return "cannot start a run";
    case Cause::Stopped:
        return "stopped";
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    // Without a default label, compilers can warn when a new cause has no case.
    case Cause::Unexpected:
        break;
    }
    return "unexpected error";
}

Cause outputCause(int errorNumber) noexcept {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return Cause::NoWritePermission;
    case EROFS:
        return Cause::ReadOnlyFileSystem;
    case ENOENT:
    // ENOTDIR means that a part of the path used as a folder is something else, such as a regular
    // file.
    case ENOTDIR:
        return Cause::FolderMissing;
    case EISDIR:
    case ENXIO: // a FIFO that no one reads, or a device that is not there
        return Cause::OutputNotAFile;
    case ENOSPC:
    case EDQUOT:
    // EFBIG is what a write past the process's file-size limit returns once SIGXFSZ is ignored, as
    // main() arranges.
    case EFBIG:
        return Cause::DiskFull;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return Cause::FileInUse;
    // Anything not listed, EIO for example, still gets a usable cause.
    default:
        return Cause::WriteFailed;
    }
}

} // namespace core
