// The generation run: three passes over the image that write one mesh: the exact OBJ, or
// another format and shape when the mesh options ask for one.
#include "core/error.h"
#include "core/generation.h"
#include "core/internal/bmp/height_image.h"
#include "core/internal/mesh/mesh_rows.h"
#include "core/internal/obj/obj_format.h"
#include "core/internal/obj/vertex_rows.h"
#include "core/internal/run/height_rows.h"
#include "core/internal/run/mesh_plan.h"
#include "core/internal/run/mesh_producer.h"
#include "core/internal/run/output_file.h"
#include "core/internal/run/row_pipeline.h"
#include "core/internal/run/scale_factor.h"
#include "core/internal/run/simplified_producer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace core {

namespace {

class Run {
public:
    Run(const GenerationParams& params, RunProgress& progress, RunObserver& observer,
        const HeightSourceOpener* openRaster)
        : m_params(params), m_progress(progress), m_observer(observer), m_openRaster(openRaster) {
        // Rasters, regions, fixed scales and the mesh formats take the general path; a BMP without
        // any of them takes the exact OBJ's.
        m_general = params.Mesh.any() || params.Raster.any() ||
                    (openRaster != nullptr && *openRaster && !isBmpFile(params.FileName));
    }

    void execute() {
        m_output.prepare(m_params.FileName, outputPathOf(m_params));
        try {
            m_output.createFile();
            load();
            findExtrema();
            writeMesh();
            m_progress.Stage = StageFinished;
            m_observer.afterRow();
        } catch (...) {
            closeAfterFailure();
            throw;
        }
        m_image.release();
        m_rows.release();
        m_output.close();
    }

    // What was written, once execute has returned.
    const RunSummary& summary() const noexcept { return m_summary; }

private:
    void load() {
        if (m_general) {
            m_rows.open(m_params.FileName, m_params.Raster, m_openRaster);
            m_width = m_rows.width();
            m_height = m_rows.height();
            if (m_height > 0) {
                m_values.resize(static_cast<std::size_t>(m_width));
            }
            m_plan.emplace(m_params, m_rows);
            return;
        }
        m_image.loadFromFile(m_params.FileName);
        m_width = m_image.width();
        m_height = m_image.height();
        // Without rows no pixel is read: a width alone must not allocate anything.
        if (m_height > 0) {
            m_row.resize(static_cast<std::size_t>(m_width));
        }
    }

    // Pass 1 reads every row before it hands off: the display sees the same rows in the same
    // order, and the mesh is already being made while it catches up. A row that cannot be read,
    // or scale factors that cannot be formed, still fail after the hand-offs of the rows before.
    void findExtrema() {
        m_pixMin = 16777215;
        m_pixMax = 0;
        m_progress.Stage = StageExtrema;
        m_progress.Progress = 0.0f;
        std::int32_t rowsRead = 0;
        try {
            if (m_plan) {
                for (; rowsRead < m_height; ++rowsRead) {
                    m_rows.readRow(rowsRead, m_values.data());
                    m_plan->addRow(rowsRead, m_values.data());
                }
                m_plan->finish();
                return;
            }
            for (; rowsRead < m_height; ++rowsRead) {
                m_image.readRow(rowsRead, m_row.data());
                for (const std::uint32_t p : m_row) {
                    const auto value = static_cast<std::int32_t>(p);
                    if (value < m_pixMin) {
                        m_pixMin = value;
                    }
                    if (value > m_pixMax) {
                        m_pixMax = value;
                    }
                }
            }
            computeScales();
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

    void computeScales() {
        m_stepU = scaleFactor(m_params.U, static_cast<std::int64_t>(m_width) - 1, Cause::ImageTooSmall, kTooNarrow);
        m_stepV = scaleFactor(m_params.V, static_cast<std::int64_t>(m_height) - 1, Cause::ImageTooSmall, kTooLow);
        m_heightScale = scaleFactor(static_cast<std::int64_t>(m_params.Hmax) - m_params.Hmin,
                                    static_cast<std::int64_t>(m_pixMax) - m_pixMin, Cause::FlatImage, kFlat);
    }

    // Passes 2 and 3: one thread reads, maps and formats rows ahead, another writes them, and
    // this thread hands off after each row once its text is in the file, in the same order a
    // single thread would. A slow display holds up neither formatting nor writing: the hand-offs
    // may trail behind the file.
    void writeMesh() {
        RowPipeline pipeline(
            [this](ChunkWriter& out) {
                if (m_plan && m_plan->simplified()) {
                    SimplifiedProducer producer(m_rows, *m_plan, m_params);
                    producer.produce(out);
                    m_summary = producer.summary();
                    return;
                }
                if (m_plan) {
                    MeshRows rows(m_plan->layout(), m_plan->grid());
                    MeshProducer(m_rows, m_plan->layout(), rows, m_plan->writer(), m_params.Mesh.normals,
                                 m_plan->holes())
                        .produce(out);
                    return;
                }
                produceVertices(out);
                produceFaces(out);
            },
            [this](const char* text, std::size_t size) { m_output.write(text, size); });
        try {
            handOffRows(1, m_height); // pass 1, shown while passes 2 and 3 are under way
        } catch (...) {
            // A run that stops in pass 1 leaves an empty file, however far the mesh had got.
            pipeline.stop();
            m_output.discardAll();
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
        if (m_plan && !m_plan->simplified()) {
            m_summary.triangles = m_plan->triangles();
        } else if (!m_plan && m_width > 1 && m_height > 1) {
            m_summary.triangles = 2 * static_cast<std::uint64_t>(m_width - 1) *
                                  static_cast<std::uint64_t>(m_height - 1);
        }
        if (m_plan) {
            if (const std::optional<MeshWriter::Patch> patch = m_plan->writer().finalPatch()) {
                m_output.writeAt(patch->offset, patch->bytes.data(), patch->bytes.size());
            }
        }
        if (m_progress.Stage != StageFaces) {
            m_progress.Stage = StageFaces;
            m_progress.Progress = 0.0f;
        }
    }

    void produceVertices(ChunkWriter& out) {
        if (m_height == 0) {
            return;
        }
        // One row of vertices at a time: a vertex is never needed again once its line is made.
        VertexRows rows({m_params.SurfType, m_params.R, m_params.V, m_width, m_height, m_stepU, m_stepV, m_pixMin,
                         m_heightScale, m_params.Hmin});
        constexpr std::size_t kLinesPerReserve = RowPipeline::kMaxReserve / kVertexLineLength;
        for (std::int32_t y = 0; y < m_height; ++y) {
            m_image.readRow(y, m_row.data());
            rows.setRow(y, m_row.data());
            for (std::size_t x = 0; x < m_row.size();) {
                const std::size_t end = std::min(m_row.size(), x + kLinesPerReserve);
                out.commit(rows.formatLines(x, end, out.reserve(StageVertices, (end - x) * kVertexLineLength)));
                x = end;
            }
            out.rowDone(StageVertices, y + 1);
        }
    }

    void produceFaces(ChunkWriter& out) const {
        constexpr std::int32_t kCellsPerReserve = (RowPipeline::kMaxReserve - kFaceCellsSlack) / kMaxCellFacesLength;
        for (std::int32_t r = 1; r < m_height; ++r) {
            for (std::int32_t c = 1; c < m_width;) {
                const std::int32_t end = std::min(m_width, c + kCellsPerReserve);
                char* text =
                    out.reserve(StageFaces, static_cast<std::size_t>(end - c) * kMaxCellFacesLength + kFaceCellsSlack);
                out.commit(formatFaceCells(r, c, end, m_width, text));
                c = end;
            }
            out.rowDone(StageFaces, r + 1);
        }
    }

    void closeAfterFailure() noexcept {
        m_image.release();
        m_rows.release();
        try {
            m_output.close();
        } catch (...) {
            // The failure that ended the run is the one reported; the file is released anyway.
        }
    }

    const GenerationParams& m_params;
    RunProgress& m_progress;
    RunObserver& m_observer;
    OutputFile m_output;
    HeightImage m_image;
    std::vector<std::uint32_t> m_row;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_pixMin = 16777215;
    std::int32_t m_pixMax = 0;
    float m_stepU = 0.0f;
    float m_stepV = 0.0f;
    float m_heightScale = 0.0f;
    const HeightSourceOpener* m_openRaster;
    bool m_general = false;
    HeightRows m_rows; // the general path's image
    std::vector<double> m_values;
    std::optional<MeshPlan> m_plan; // none for the exact OBJ
    RunSummary m_summary;           // a simplified one's is set by the producer thread
};

} // namespace

void runGeneration(const GenerationParams& params, RunProgress& progress, RunObserver& observer) {
    withMemoryMessage(kNoMemoryForMesh, [&] { Run(params, progress, observer, nullptr).execute(); });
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
