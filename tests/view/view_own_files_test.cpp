// Every format Terrafold writes, read back for the view within the budget: the file's vertices and
// triangles as an independent reader finds them, unit normals (the file's, or made pointing out of
// the relief), texture coordinates with the picture's top-left at (0, 0), the up axis and the
// picture the mesh carries or names.
#include "tests/support/mesh_file.h"
#include "tests/support/silent_observer.h"
#include "tests/support/temp_dir.h"
#include "tests/view/view_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using core::MeshFormat;
using core::UpAxis;

struct Case {
    const char* name;
    MeshFormat format;
    bool normals;
    bool uv;
    bool texture;
    UpAxis up;
};

const Case kCases[] = {
    {"obj", MeshFormat::Obj, false, false, false, UpAxis::Z},
    {"obj normals uv", MeshFormat::Obj, true, true, false, UpAxis::Z},
    {"obj textured y up", MeshFormat::Obj, false, false, true, UpAxis::Y},
    {"stl", MeshFormat::Stl, false, false, false, UpAxis::Z},
    {"stl y up", MeshFormat::Stl, false, false, false, UpAxis::Y},
    {"ply normals uv", MeshFormat::Ply, true, true, false, UpAxis::Z},
    {"ply textured y up", MeshFormat::Ply, false, false, true, UpAxis::Y},
    {"glb", MeshFormat::Glb, false, false, false, UpAxis::Y},
    {"glb normals textured", MeshFormat::Glb, true, false, true, UpAxis::Y},
};

float length(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The vertex of the image's top-left pixel: the least x and the largest y of a Z-up plane, which
// turned Y up is the least x and the least z.
std::size_t topLeft(const core::ViewMesh& mesh, UpAxis up) {
    std::size_t best = 0;
    const auto key = [&mesh, up](std::size_t v) {
        const float depth = up == UpAxis::Z ? -mesh.positions[3 * v + 1] : mesh.positions[3 * v + 2];
        return std::pair{mesh.positions[3 * v], depth};
    };
    for (std::size_t v = 1; v < mesh.vertexCount(); ++v) {
        best = key(v) < key(best) ? v : best;
    }
    return best;
}

TEST(ViewOwnFiles, ReadBackAsWritten) {
    testsupport::TempDir folder;
    const std::string image = viewtest::writeHills(folder, 24, 16);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        core::MeshOptions options;
        options.format = c.format;
        options.normals = c.normals;
        options.uv = c.uv;
        options.texture = c.texture;
        options.up = c.up;
        const std::string path = folder.file(std::string(c.name) + "." + core::formatName(c.format));
        viewtest::generate(image, path, options);
        const testsupport::IndexedMesh file = testsupport::readMeshFile(path);
        const core::ViewMesh mesh = viewtest::read(path);

        EXPECT_FALSE(mesh.simplified);
        ASSERT_EQ(mesh.vertexCount(), file.positions.size());
        ASSERT_EQ(mesh.triangleCount(), file.triangles.size());
        EXPECT_EQ(mesh.fileTriangles, file.triangles.size());
        core::ViewBounds bounds;
        for (std::size_t v = 0; v < file.positions.size(); ++v) {
            const auto& p = file.positions[v];
            bounds.add(p[0], p[1], p[2]);
            ASSERT_EQ((std::array{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]}), p)
                << "vertex " << v;
        }
        for (std::size_t t = 0; t < file.triangles.size(); ++t) {
            ASSERT_EQ((std::array{mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]}),
                      file.triangles[t])
                << "triangle " << t;
        }
        EXPECT_EQ(mesh.bounds.min, bounds.min);
        EXPECT_EQ(mesh.bounds.max, bounds.max);
        EXPECT_EQ(mesh.up, c.up);

        // Normals: unit length; the file's where it has them; otherwise out of the relief, up.
        ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
        EXPECT_EQ(mesh.fileNormals, c.normals);
        const std::size_t upAxis = c.up == UpAxis::Z ? 2 : 1;
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            const float* n = &mesh.normals[3 * v];
            ASSERT_NEAR(length(n), 1.0f, 1e-5f) << "vertex " << v;
            ASSERT_GT(n[upAxis], 0.0f) << "vertex " << v;
            if (c.normals) {
                const auto& f = file.normals[v];
                const float dot = (n[0] * f[0] + n[1] * f[1] + n[2] * f[2]) / length(f.data());
                ASSERT_GT(dot, 0.99999f) << "vertex " << v;
            }
        }

        // Texture coordinates: v = 0 at the picture's top, which glTF has already and the others
        // have at the bottom.
        const bool uvs = c.uv || c.texture;
        ASSERT_EQ(mesh.uvs.size(), uvs ? 2 * mesh.vertexCount() : 0);
        if (uvs) {
            const bool turned = c.format != MeshFormat::Glb;
            for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
                const auto& f = file.uvs[v];
                ASSERT_EQ(mesh.uvs[2 * v], f[0]) << "vertex " << v;
                ASSERT_EQ(mesh.uvs[2 * v + 1], turned ? 1.0f - f[1] : f[1]) << "vertex " << v;
            }
            const std::size_t corner = topLeft(mesh, c.up);
            EXPECT_EQ(mesh.uvs[2 * corner], 0.0f);
            EXPECT_EQ(mesh.uvs[2 * corner + 1], 0.0f);
        }

        // The picture: carried by a GLB, named by an OBJ's material or a PLY's comment.
        if (c.texture) {
            ASSERT_GT(mesh.texture.bytes.size(), 8u);
            EXPECT_EQ(mesh.texture.kind, core::TexturePicture::Kind::Png);
            EXPECT_EQ(mesh.texture.bytes.substr(0, 4), "\x89PNG");
            if (c.format != MeshFormat::Glb) {
                const std::string picture = folder.file(std::string(c.name) + "_texture.png");
                ASSERT_TRUE(std::filesystem::exists(picture)) << picture;
                EXPECT_EQ(mesh.texture.bytes, testsupport::readText(picture));
            }
        } else {
            EXPECT_TRUE(mesh.texture.bytes.empty());
        }
    }
}

// A solid, closed sphere: every vertex's made normal points away from the centre, so the view
// shades it from outside.
TEST(ViewOwnFiles, SolidSphereNormalsPointOutward) {
    testsupport::TempDir folder;
    const std::string image = viewtest::writeHills(folder, 20, 12);
    for (const MeshFormat format : {MeshFormat::Stl, MeshFormat::Ply}) {
        SCOPED_TRACE(core::formatName(format));
        core::GenerationParams params;
        params.FileName = image;
        params.OutputPath = folder.file(std::string("ball.") + core::formatName(format));
        params.SurfType = core::Sphere;
        params.U = 360;
        params.V = 180;
        params.Mesh.format = format;
        params.Mesh.weld = true;
        core::RunProgress progress;
        testsupport::SilentObserver silent;
        core::runGeneration(params, progress, silent);
        const core::ViewMesh mesh = viewtest::read(params.OutputPath);
        ASSERT_GT(mesh.vertexCount(), 0u);
        const auto centre = mesh.bounds.centre();
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            float outward = 0.0f;
            for (std::size_t k = 0; k < 3; ++k) {
                outward += mesh.normals[3 * v + k] * (mesh.positions[3 * v + k] - centre[k]);
            }
            ASSERT_GT(outward, 0.0f) << "vertex " << v;
        }
    }
}

} // namespace
