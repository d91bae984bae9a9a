// Exceptions of the core: one base, one type per kind of failure, each with its cause in plain words.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace core {

// What went wrong, as a user would put it.
enum class Cause {
    Unexpected,
    ImageUnreadable,
    NotBmp,
    UnsupportedBmp,
    DamagedImage,
    ImageTooLarge,
    ImageTooSmall,
    FlatImage,
    FileInUse, // by another run of this process
    FileInUseByOtherProgram,
    NoWritePermission,
    ReadOnlyFileSystem,
    FolderMissing,
    OutputNotAFile,
    OutputIsImage,
    NameTaken, // a name the run would create is taken by something it did not make
    DiskFull,
    WriteFailed,
    OutOfMemory,
    NotARaster,
    MeshUnreadable, // a mesh file read back for viewing
    MeshChanged,    // that file was written to while it was read
    NoSuchBand,
    NoHeightData,
    RegionOutside,
    ThroughAxis,
    NoThread,
    Stopped, // the user stopped the run
};

// The last cause, for tables and loops over every cause.
inline constexpr Cause kLastCause = Cause::Stopped;

// The cause in a few words ("file in use"), short enough for a narrow label.
const char* causeText(Cause cause) noexcept;

// The cause of a failed file-system call on the output file, from its errno value.
Cause outputCause(int errorNumber) noexcept;

// Base of every failure the core reports. what() is the system's message ("Division by zero",
// "Unable to create file "…": Permission denied"); explanation() is the sentence a user reads:
// which file, what went wrong and, where it helps, what to do about it.
class Error : public std::runtime_error {
public:
    // An empty explanation means the message says it all.
    Error(const std::string& message, Cause cause, std::string explanation = {})
        : std::runtime_error(message),
          m_cause(cause),
          m_explanation(explanation.empty() ? message : std::move(explanation)) {}

    Cause cause() const noexcept { return m_cause; }
    const std::string& explanation() const noexcept { return m_explanation; }

private:
    Cause m_cause;
    std::string m_explanation;
};

// The image cannot be opened, read or decoded. Decoder messages do not name a cause a user
// knows, so the explanation puts it first: "not a BMP file (Wrong image format)".
class ImageError : public Error {
public:
    ImageError(const std::string& message, Cause cause)
        : Error(message, cause, std::string(causeText(cause)) + " (" + message + ")") {}
};

// The settings cannot mesh this image. The message refers to settings as "{solid}", "{U}"
// (core/settings.h), for each front end to name them in its own words.
class SettingsError : public ImageError {
public:
    using ImageError::ImageError;
};

// The output file cannot be created, written or closed; the message names the file.
class OutputError : public Error {
public:
    using Error::Error;
};

// A scale factor of the run has a zero divisor.
class ArithmeticError : public Error {
public:
    using Error::Error;
};

// The operating system refused a worker thread.
class ThreadError : public Error {
public:
    explicit ThreadError(const std::string& message) : Error(message, Cause::NoThread) {}
};

// The user stopped the run before it ended.
class StopError : public Error {
public:
    StopError() : Error("Stopped before the mesh was complete", Cause::Stopped) {}
};

// Not enough memory for what the run needs.
class MemoryError : public Error {
public:
    explicit MemoryError(const std::string& message) : Error(message, Cause::OutOfMemory) {}
};

// Runs step and returns what it returns; a failed allocation in it (std::bad_alloc, or a
// std::length_error for a size no container can hold) becomes a MemoryError with message.
template <typename Step>
decltype(auto) withMemoryMessage(const char* message, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (const std::bad_alloc&) {
        throw MemoryError(message);
    } catch (const std::length_error&) {
        throw MemoryError(message);
    }
}

inline constexpr const char* kNoMemoryForImage = "Not enough memory to load the image";
inline constexpr const char* kNoMemoryForMesh = "Not enough memory for the mesh";

} // namespace core
