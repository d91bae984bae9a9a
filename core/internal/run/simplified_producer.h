// SimplifiedProducer: the simplified mesh of a run, made in memory from the heights and written
// through the run's writer once its counts are known.
#pragma once

#include "core/generation.h"
#include "core/internal/run/height_rows.h"
#include "core/internal/run/mesh_plan.h"
#include "core/internal/run/row_pipeline.h"

namespace core {

class SimplifiedProducer {
public:
    // All must outlive the producer; image is read from the thread that calls produce.
    SimplifiedProducer(HeightRows& image, MeshPlan& plan, const GenerationParams& params);

    // Reads the heights, simplifies them, closes a solid and writes the mesh to out.
    void produce(ChunkWriter& out);

    // What was written, once produce has returned.
    const RunSummary& summary() const noexcept { return m_summary; }

private:
    HeightRows& m_image;
    MeshPlan& m_plan;
    const GenerationParams& m_params;
    RunSummary m_summary;
};

} // namespace core
