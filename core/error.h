// Exceptions of the core: one base, one type per kind of failure.
#pragma once

#include <stdexcept>
#include <string>

namespace core {

// Base of every failure the core reports; what() is the message shown to the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The image cannot be opened, read or decoded.
class ImageError : public Error {
public:
    using Error::Error;
};

// The output file cannot be created, written or closed.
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
    using Error::Error;
};

} // namespace core
