// The generation run: three passes over the heights that write one mesh, in the format and shape
// the options ask for (without any, the exact OBJ).
#include "core/error.h"
#include "core/generation.h"
#include "core/internal/mesh/mesh_rows.h"
#include "core/internal/platform/exclusive_file.h"
#include "core/internal/run/height_rows.h"
#include "core/internal/run/mesh_plan.h"
#include "core/internal/run/mesh_producer.h"
#include "core/internal/run/mesh_texture.h"
#include "core/internal/run/row_pipeline.h"
#include "core/internal/run/simplified_producer.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace core {

namespace {

// The threads that make a full grid's bytes: the machine's floor is two cores, and the bytes do
// not depend on the number.
constexpr std::int32_t kProducers = 2;

class Run {
public:
    Run(const GenerationParams& params, RunProgress& progress, RunObserver& observer,
        const HeightSourceOpener* openRaster)
        : m_params(params), m_progress(progress), m_observer(observer), m_openRaster(openRaster) {}

    void execute() {
        try {
            // A texture that cannot be read or made, or a file beside the output that must not be
            // replaced, fails the run before its output is touched.
            m_texture = prepareMeshTexture(m_params, m_openRaster);
            // Every file of the run is written beside its place and put there when the mesh is
            // complete: a failed run leaves what was there as it was.
            if (m_texture && !m_texture->pictureFile.empty()) {
                writeTextureFiles(*m_texture, m_params, m_sideFiles);
            }
            m_output.createBeside(outputPathOf(m_params), m_params.FileName);
            load();
            findExtrema();
            writeMesh();
            m_progress.Stage = StageFinished;
            m_observer.afterRow();
            m_rows.release();
            // The mesh last: a mesh in place has what it names beside it.
            for (const std::unique_ptr<platform::ExclusiveFile>& side : m_sideFiles) {
                side->commit();
            }
            m_output.commit();
        } catch (...) {
            closeAfterFailure();
            throw;
        }
    }

    // What was written, once execute has returned.
    const RunSummary& summary() const noexcept { return m_summary; }

private:
    void load() {
        m_rows.open(m_params.FileName, m_params.Raster, m_openRaster);
        m_height = m_rows.height();
        // Without rows no pixel is read: a width alone must not allocate anything.
        if (m_height > 0) {
            m_values.resize(static_cast<std::size_t>(m_rows.width()));
        }
        m_plan.emplace(m_params, m_rows, m_texture);
    }

    // Pass 1 reads every row before it hands off: the display sees the same rows in the same
    // order, and the mesh is already being made while it catches up. A row that cannot be read,
    // or scale factors that cannot be formed, still fail after the hand-offs of the rows before.
    void findExtrema() {
        m_progress.Stage = StageExtrema;
        m_progress.Progress = 0.0f;
        std::int32_t rowsRead = 0;
        try {
            for (; rowsRead < m_height; ++rowsRead) {
                m_rows.readRow(rowsRead, m_values.data());
                m_plan->addRow(rowsRead, m_values.data());
            }
            m_plan->finish();
        } catch (...) {
            handOffRows(1, rowsRead);
            throw;
        }
    }

    // Hands off the rows of the current pass with numerators first .. first + count - 1, in
    // batches of at most kMaxRowsPerBatch.
    void handOffRows(std::int32_t first, std::int32_t count) {
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t batch = std::min(count - done, kMaxRowsPerBatch);
            m_observer.afterRows(m_progress, {first + done, batch, m_height});
            done += batch;
        }
    }

    // Passes 2 and 3: kProducers threads read, map and format rows ahead, another writes them in
    // order, and this thread hands off after each row once its bytes are in the file, in the same
    // order a single thread would. A slow display holds up neither formatting nor writing: the
    // hand-offs may trail behind the file.
    void writeMesh() {
        std::optional<MeshProducer> full;
        std::vector<std::unique_ptr<MeshWriter>> partWriters;
        std::int32_t producers = 1;
        if (!m_plan->simplified()) {
            std::vector<MeshWriter*> writers{&m_plan->writer()};
            while (writers.size() < static_cast<std::size_t>(kProducers)) {
                partWriters.push_back(m_plan->anotherWriter());
                writers.push_back(partWriters.back().get());
            }
            full.emplace(m_rows, m_plan->layout(), m_plan->grid(), std::move(writers), m_params.Mesh.normals,
                         m_plan->holes());
            producers = kProducers;
        }
        RowPipeline pipeline(
            producers,
            [this, &full](ChunkWriter& out) {
                if (full) {
                    full->produce(out);
                    return;
                }
                SimplifiedProducer producer(m_rows, *m_plan, m_params);
                producer.produce(out);
                m_summary = producer.summary();
            },
            [this](const char* text, std::size_t size) { m_output.writeAll(text, size); });
        try {
            handOffRows(1, m_height); // pass 1, shown while passes 2 and 3 are under way
        } catch (...) {
            // A run that stops in pass 1 leaves an empty file, however far the mesh had got.
            pipeline.stop();
            m_output.truncate();
            throw;
        }
        m_progress.Stage = StageVertices;
        m_progress.Progress = 0.0f;
        RowsWritten rows;
        while (pipeline.nextRows(rows)) {
            if (rows.stage != m_progress.Stage) {
                m_progress.Stage = rows.stage;
                m_progress.Progress = 0.0f;
            }
            handOffRows(rows.firstRowDone, rows.rowsDone);
        }
        if (!m_plan->simplified()) {
            m_summary.triangles = m_plan->triangles();
        }
        for (const std::unique_ptr<MeshWriter>& part : partWriters) {
            m_plan->writer().combine(*part);
        }
        if (const MeshWriter::Trailer trailer = m_plan->writer().trailer(); !trailer.bytes.empty()) {
            m_output.writeAll(trailer.bytes.data(), trailer.bytes.size());
            const char zeros[4] = {};
            m_output.writeAll(zeros, trailer.zeros);
        }
        if (const std::optional<MeshWriter::Patch> patch = m_plan->writer().finalPatch()) {
            m_output.writeAt(patch->offset, patch->bytes.data(), patch->bytes.size());
        }
        if (m_progress.Stage != StageFaces) {
            m_progress.Stage = StageFaces;
            m_progress.Progress = 0.0f;
        }
    }

    void closeAfterFailure() noexcept {
        m_rows.release();
        for (const std::unique_ptr<platform::ExclusiveFile>& side : m_sideFiles) {
            side->discard();
        }
        if (m_params.ReplaceWhenComplete) {
            m_output.discard();
        } else {
            m_output.discardLeavingEmpty();
        }
    }

    const GenerationParams& m_params;
    RunProgress& m_progress;
    RunObserver& m_observer;
    const HeightSourceOpener* m_openRaster;
    platform::ExclusiveFile m_output;
    SideFiles m_sideFiles;
    HeightRows m_rows;
    std::vector<double> m_values;
    std::int32_t m_height = 0;
    std::optional<MeshPlan> m_plan;
    std::shared_ptr<const MeshTexture> m_texture;
    RunSummary m_summary; // a simplified one's is set by the producer thread
};

} // namespace

RunSummary runGeneration(const GenerationParams& params, RunProgress& progress, RunObserver& observer) {
    return withMemoryMessage(kNoMemoryForMesh, [&] {
        Run run(params, progress, observer, nullptr);
        run.execute();
        return run.summary();
    });
}

RunSummary runGeneration(const GenerationParams& params, RunProgress& progress, RunObserver& observer,
                         const HeightSourceOpener& openRaster) {
    return withMemoryMessage(kNoMemoryForMesh, [&] {
        Run run(params, progress, observer, &openRaster);
        run.execute();
        return run.summary();
    });
}

} // namespace core
