// The corner tetrahedron written byte by byte in each mesh format, laid out as the command line
// writes it, with what a reader must make of each file.
#pragma once

#include "tests/support/mesh_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct HandWrittenFile {
    std::string name; // the file name; its extension tells the format
    std::vector<std::uint8_t> bytes;
    IndexedMesh expected;
};

// OBJ in its four face forms, PLY as the command line lays it out and with properties in another
// order and other types, STL, and GLB with interleaved attributes.
std::vector<HandWrittenFile> tetrahedronFiles();

// The tetrahedron's per-vertex normals and texture coordinates in the files.
IndexedMesh tetrahedronWithNormalsAndUvs();

std::string tetrahedronObj(bool uvs, bool normals);
// The command line's layout: x y z nx ny nz s t texture_u texture_v, indices as "list uchar uint".
std::vector<std::uint8_t> tetrahedronPly();
// The tetrahedron as binary STL, with its facet normals.
std::vector<std::uint8_t> tetrahedronStl();
// A binary STL of mesh's triangles, with mesh.facetNormals (zero normals when it has none).
std::vector<std::uint8_t> stlBytes(const IndexedMesh& mesh);
// GLB of the tetrahedron with normals and texture coordinates interleaved in one bufferView; the
// POSITION accessor's "max" and "count" are written as given.
std::vector<std::uint8_t> tetrahedronGlb(const std::string& positionMax = "[1,1,1]", int positionCount = 4);

} // namespace testsupport
