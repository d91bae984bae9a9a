// StageSink: a mesh writer's bytes into the row pipeline's chunks of one stage.
#pragma once

#include "core/internal/formats/mesh_writer.h"
#include "core/internal/run/row_pipeline.h"

namespace core {

static_assert(kMaxSinkReserve <= RowPipeline::kMaxReserve);

class StageSink final : public ByteSink {
public:
    StageSink(ChunkWriter& out, std::int32_t stage) : m_out(out), m_stage(stage) {}
    char* reserve(std::size_t bytes) override { return m_out.reserve(m_stage, bytes); }
    void commit(char* end) override { m_out.commit(end); }

private:
    ChunkWriter& m_out;
    std::int32_t m_stage;
};

} // namespace core
