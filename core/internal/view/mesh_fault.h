// What is wrong with a mesh file's content, as the readers find it: a short text without the
// file's name ("face on line 12 refers to vertex 40 of 36"), which readViewMesh puts into an
// Error that names the file.
#pragma once

#include <stdexcept>
#include <string>

namespace core {

class MeshFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void meshFault(const std::string& what) {
    throw MeshFault(what);
}

} // namespace core
