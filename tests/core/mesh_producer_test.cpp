// MeshProducer: a mesh made in jobs of a few rows on two producers is, byte for byte and hand-off
// for hand-off, the mesh one producer makes in a single job, whatever the size of the jobs.
#include "core/internal/run/mesh_producer.h"

#include "core/internal/run/mesh_plan.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs complete mesh generations over one small noise image and compares what comes out. make
// plans the mesh from a first read of the rows, lets a pipeline produce it from a second, then
// joins the writers and patches the bytes. The test calls it once with one producer as the
// baseline, then with two producers and several job sizes. A Made holds both things compared: the
// finished bytes and the order in which rows were handed off.
struct Made {
    std::string bytes;
    std::vector<std::pair<std::int32_t, std::int32_t>> rows; // (stage, numerator) as handed off
};

// The whole run after pass 1, as the generation run drives it.
Made make(const core::GenerationParams& params, std::int32_t producers, std::int32_t rowsPerJob) {
    core::HeightRows image;
    image.open(params.FileName, params.Raster, nullptr);
    // The plan sees each row once, top to bottom, and is finished before its writer, layout and
    // grid are used below. The same open image then serves the producer.
    core::MeshPlan plan(params, image);
    std::vector<double> values(static_cast<std::size_t>(image.width()));
    for (std::int32_t y = 0; y < image.height(); ++y) {
        image.readRow(y, values.data());
        plan.addRow(y, values.data());
    }
    plan.finish();
    // Owns the extra writers, while the plan keeps its own at index 0. The producer gets bare
    // pointers, so parts must outlive it. With one producer it stays empty.
    std::vector<std::unique_ptr<core::MeshWriter>> parts;
    std::vector<core::MeshWriter*> writers{&plan.writer()};
    while (writers.size() < static_cast<std::size_t>(producers)) {
        parts.push_back(plan.anotherWriter());
        writers.push_back(parts.back().get());
    }
    core::MeshProducer producer(image, plan.layout(), plan.grid(), writers, params.Mesh.normals, plan.holes(),
                                rowsPerJob);
    Made made;
    {
        core::RowPipeline pipeline(
            producers, [&](core::ChunkWriter& out) { producer.produce(out); },
            [&](const char* text, std::size_t size) { made.bytes.append(text, size); });
        core::RowsWritten rows;
        while (pipeline.nextRows(rows)) {
            // Batches are unrolled to single rows, so a batch of 3 from row 4 records 4, 5, 6,
            // just as three batches of one would.
            for (std::int32_t i = 0; i < rows.rowsDone; ++i) {
                made.rows.emplace_back(rows.stage, rows.firstRowDone + i);
            }
        }
    }
    for (const auto& part : parts) {
        plan.writer().combine(*part);
    }
    // Asked for only after every part is combined. As many bytes go in as come out, so nothing
    // behind the patch moves.
    if (const auto patch = plan.writer().finalPatch()) {
        made.bytes.replace(patch->offset, patch->bytes.size(), patch->bytes);
    }
    return made;
}

struct JobCase {
    const char* name;
    std::int32_t surfType;
    core::MeshFormat format;
    bool normals;
    bool uv;
    bool weld;
    double solid;
};

TEST(MeshProducer, JobsOnTwoProducersMakeTheBytesOfOneJob) {
    using core::MeshFormat;
    // The flat base's middle vertex takes its normal from every row pair; a welded sphere's
    // poles and a full turn's seam join the first and last rows and columns.
    constexpr JobCase kCases[] = {
        {"exact obj", core::Plane, MeshFormat::Obj, false, false, false, 0.0},
        {"obj, normals and uv", core::Plane, MeshFormat::Obj, true, true, false, 0.0},
        {"stl solid plane", core::Plane, MeshFormat::Stl, false, false, false, 4.0},
        {"ply solid plane with normals", core::Plane, MeshFormat::Ply, true, true, false, 4.0},
        {"glb welded solid sphere", core::Sphere, MeshFormat::Glb, true, true, true, 3.0},
        {"obj welded solid tube", core::Cylinder, MeshFormat::Obj, true, false, true, 2.0},
        {"stl welded tube", core::Cylinder, MeshFormat::Stl, false, false, true, 0.0},
    };
    // One limit for all 35 runs: seven cases, each with a baseline and four job sizes.
    const testsupport::Watchdog watchdog(120s, "jobs on two producers");
    testsupport::TempDir dir;
    constexpr std::int32_t kW = 9;
    constexpr std::int32_t kH = 13;
    std::vector<std::uint32_t> pixels(kW * kH);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Keeps bits 8 to 31 of the product: i = 1 gives 0x9E3779, i = 2 gives 0x3C6EF3.
        pixels[i] = static_cast<std::uint32_t>((i * 2654435761u) >> 8) & 0xFFFFFFu;
    }
    const std::string image = dir.file("noise.bmp");
    testsupport::writeBytes(image, testsupport::makeBmp24(kW, kH, pixels));
    for (const JobCase& c : kCases) {
        SCOPED_TRACE(c.name);
        core::GenerationParams params;
        params.FileName = image;
        params.SurfType = c.surfType;
        params.U = c.surfType == core::Plane ? 1000 : 360;
        params.V = c.surfType == core::Sphere ? 180 : 1000;
        params.Mesh.format = c.format;
        params.Mesh.normals = c.normals;
        params.Mesh.uv = c.uv;
        params.Mesh.weld = c.weld;
        params.Mesh.solid = c.solid;
        const Made whole = make(params, 1, kH);
        // Two empty meshes would compare equal, so the baseline must hold something.
        ASSERT_FALSE(whole.bytes.empty());
        // 13 + 12 = 25 rows, whatever the format.
        ASSERT_EQ(whole.rows.size(), static_cast<std::size_t>(2 * kH - 1));
        for (const std::int32_t rowsPerJob : {1, 2, 5, kH - 1}) {
            SCOPED_TRACE(rowsPerJob);
            const Made jobs = make(params, 2, rowsPerJob);
            // EXPECT_EQ would print both meshes on a mismatch.
            EXPECT_TRUE(jobs.bytes == whole.bytes);
            EXPECT_EQ(jobs.rows, whole.rows);
        }
    }
}

} // namespace
