// What the view reader's tests share: meshes made by Terrafold's own run, files written by hand,
// and checks on the meshes read back.
#pragma once

#include "core/error.h"
#include "core/generation.h"
#include "core/view_mesh.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>

namespace viewtest {

// A BMP of width x height pixels of smooth hills in folder; its path.
std::string writeHills(const testsupport::TempDir& folder, std::int32_t width, std::int32_t height);

// Meshes image into output with mesh, as a plane 1000 x 1000 units, heights -10 to 100.
void generate(const std::string& image, const std::string& output, const core::MeshOptions& mesh);

// readViewMesh with budget triangles at most.
core::ViewMesh read(const std::string& path, std::uint64_t budget = 1'000'000);

// The first triangle with two corners at one place, or -1.
std::int64_t firstDegenerate(const core::ViewMesh& mesh);

// The message of the core::Error that reading path with budget throws, and its cause; an empty
// message when it throws none (or something else).
struct Failure {
    std::string message;
    std::string explanation;
    core::Cause cause = core::Cause::Unexpected;
};
Failure readFailure(const std::string& path, std::uint64_t budget = 1'000'000);

} // namespace viewtest
