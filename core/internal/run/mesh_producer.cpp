// MeshProducer: jobs of a few rows. A vertex job makes its rows and, for normals, the rows on
// either side of them; a face job makes the triangles of its row pairs. Jobs are claimed in
// order, and each reads the rows it needs as it claims them.
#include "core/internal/run/mesh_producer.h"

#include "core/generation.h"
#include "core/internal/mesh/vertex_normals.h"
#include "core/internal/run/stage_sink.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

namespace core {

namespace {

// A job's text fits in the chunks of its producer, so that while one producer makes a job the
// other can finish the next one instead of waiting for the writer to reach it; and the values it
// reads stay few.
constexpr std::uint64_t kJobBytes = (RowPipeline::kChunks / 2 - 1) * RowPipeline::kChunkSize;
constexpr std::uint64_t kJobValues = std::uint64_t{1} << 16;
constexpr std::uint64_t kFewestRowsWithCorners = 8;

// Ends a job whose vertex job before it will never give its share.
struct Abandoned {};

} // namespace

// One producer's rows, normals and buffers.
struct MeshProducer::Worker {
    Worker(const MeshLayout& meshLayout, const ReliefGrid& grid, MeshWriter& meshWriter, bool normals)
        : layout(meshLayout), rows(meshLayout, grid), writer(meshWriter) {
        if (normals) {
            vertexNormals.emplace(meshLayout);
        }
    }

    // The vertices of row y, which the job has read, in out.
    std::span<MeshVertex> makeRow(std::int32_t y, std::vector<MeshVertex>& out) {
        if (y - firstRow >= rowsRead) {
            std::rethrow_exception(readError); // the row the reading stopped at
        }
        const auto size = static_cast<std::size_t>(layout.rowSize(y));
        if (out.size() < size) {
            out.resize(size);
        }
        rows.makeRow(y, values.data() + static_cast<std::size_t>(y - firstRow) * rowValues, out.data());
        return {out.data(), size};
    }

    const MeshLayout& layout;
    MeshRows rows;
    MeshWriter& writer;
    std::optional<VertexNormals> vertexNormals;
    std::size_t rowValues = 0;
    std::vector<double> values; // the rows the job read, from row firstRow on
    std::int32_t firstRow = 0;
    std::int32_t rowsRead = 0;
    std::exception_ptr readError; // what stopped the reading at row firstRow + rowsRead
    std::vector<MeshVertex> above;
    std::vector<MeshVertex> below;
    std::vector<MeshTriangle> triangles;
};

MeshProducer::MeshProducer(HeightRows& image, const MeshLayout& layout, const ReliefGrid& grid,
                           std::vector<MeshWriter*> writers, bool normals, bool holes, std::int32_t rowsPerJob)
    : m_image(image),
      m_layout(layout),
      m_grid(grid),
      m_writers(std::move(writers)),
      m_normals(normals),
      m_holes(holes) {
    // Holes are known from the rows' vertices, like the corners an STL repeats.
    m_corners = m_writers.front()->needsCorners() || m_holes;
    const std::int32_t height = layout.shape().height;
    const std::int32_t width = image.width();
    const MeshWriter& writer = *m_writers.front();
    const auto rowsFor = [&](std::uint64_t rowBytes, std::uint64_t rowValues, std::uint64_t fewest) {
        if (rowsPerJob > 0) {
            return rowsPerJob;
        }
        const std::uint64_t byBytes = kJobBytes / std::max<std::uint64_t>(rowBytes, 1);
        const std::uint64_t byValues = kJobValues / std::max<std::uint64_t>(rowValues, 1);
        return static_cast<std::int32_t>(std::clamp<std::uint64_t>(std::max(std::min(byBytes, byValues), fewest), 1,
                                                                   static_cast<std::uint64_t>(std::max(height, 1))));
    };
    const std::int32_t widest = height > 0 ? layout.rowSize(height - 1) : 0;
    m_vertexRows =
        rowsFor(writer.vertexBytes() * static_cast<std::uint64_t>(widest), static_cast<std::uint64_t>(width), 1);
    // A face job that needs its rows' vertices makes the row above it once more: a few rows more
    // in a job cost less than that row, even when the other producer waits for the writer.
    m_faceRows = rowsFor(writer.triangleBytes() * static_cast<std::uint64_t>(layout.pairTriangles()),
                         m_corners ? static_cast<std::uint64_t>(width) : 0, m_corners ? kFewestRowsWithCorners : 1);
    // The first vertex job also writes the header, so there is one even without rows.
    m_vertexJobs = std::max<std::int64_t>(1, (std::int64_t{height} + m_vertexRows - 1) / m_vertexRows);
    const std::int64_t pairs = std::max(height - 1, 0);
    m_jobs = m_vertexJobs + (pairs + m_faceRows - 1) / m_faceRows;
    m_middleShares.resize(static_cast<std::size_t>(m_vertexJobs));
}

void MeshProducer::produce(ChunkWriter& out) {
    Worker worker(m_layout, m_grid, *m_writers[static_cast<std::size_t>(out.producer())], m_normals);
    worker.rowValues = static_cast<std::size_t>(m_image.width());
    try {
        Job job;
        while (claim(worker, job)) {
            out.beginJob(job.number);
            if (job.faces) {
                faceJob(worker, job, out);
            } else {
                vertexJob(worker, job, out);
            }
        }
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            m_abandoned = true;
        }
        m_sharesChanged.notify_all();
        throw;
    }
}

bool MeshProducer::claim(Worker& worker, Job& job) {
    const std::int32_t height = m_layout.shape().height;
    std::lock_guard lock(m_mutex);
    if (m_readFailed || m_nextJob >= m_jobs) {
        return false;
    }
    job.number = m_nextJob++;
    job.faces = job.number >= m_vertexJobs;
    const std::int64_t index = job.faces ? job.number - m_vertexJobs : job.number;
    const std::int32_t rows = job.faces ? m_faceRows : m_vertexRows;
    job.first = static_cast<std::int32_t>(index * rows) + (job.faces ? 1 : 0);
    job.end = static_cast<std::int32_t>(std::min<std::int64_t>(height, std::int64_t{job.first} + rows));
    if (job.faces) {
        if (m_corners) {
            readRows(worker, job.first - 1, job.end - 1);
        }
    } else if (job.first < job.end && worker.writer.listsVertices()) {
        // A row's normals need the rows on both sides of it.
        readRows(worker, m_normals ? std::max(job.first - 1, 0) : job.first,
                 m_normals ? std::min(job.end, height - 1) : job.end - 1);
    }
    return true;
}

void MeshProducer::readRows(Worker& worker, std::int32_t first, std::int32_t last) {
    const std::size_t width = worker.rowValues;
    worker.values.resize(static_cast<std::size_t>(last - first + 1) * width);
    worker.firstRow = first;
    worker.rowsRead = 0;
    worker.readError = nullptr;
    try {
        for (std::int32_t y = first; y <= last; ++y) {
            double* row = worker.values.data() + static_cast<std::size_t>(y - first) * width;
            if (y == m_recentRows[0] || y == m_recentRows[1]) {
                const std::vector<double>& recent = m_recent[y == m_recentRows[0] ? 0 : 1];
                std::copy(recent.begin(), recent.end(), row);
            } else {
                m_image.readRow(y, row);
            }
            ++worker.rowsRead;
        }
    } catch (...) {
        // The job makes what it can of the rows before, then fails where a single pass would.
        worker.readError = std::current_exception();
        m_readFailed = true;
    }
    const std::int32_t lastRead = first + worker.rowsRead - 1;
    for (std::int32_t k = 0; k < 2; ++k) {
        const std::int32_t y = lastRead - 1 + k;
        if (y < first) {
            continue;
        }
        const double* row = worker.values.data() + static_cast<std::size_t>(y - first) * width;
        m_recent[k].assign(row, row + width);
        m_recentRows[k] = y;
    }
}

void MeshProducer::vertexJob(Worker& worker, const Job& job, ChunkWriter& out) {
    StageSink sink(out, StageVertices);
    MeshWriter& writer = worker.writer;
    if (job.number == 0) {
        writer.begin(sink);
    }
    const std::int32_t height = m_layout.shape().height;
    const bool flat = m_layout.shape().base == MeshBase::Flat;
    const bool last = job.end == height;
    if (job.first >= job.end) {
        return;
    }
    if (!writer.listsVertices()) {
        for (std::int32_t y = job.first; y < job.end; ++y) {
            out.rowDone(StageVertices, y + 1);
        }
        return;
    }
    MeshVertex middle = flat ? worker.rows.middle() : MeshVertex{};
    if (!m_normals) {
        for (std::int32_t y = job.first; y < job.end; ++y) {
            writer.vertices(sink, VertexStreams(worker.makeRow(y, worker.below)));
            if (flat && y == height - 1) {
                writer.vertices(sink, VertexStreams({&middle, 1}));
            }
            out.rowDone(StageVertices, y + 1);
        }
        return;
    }
    // A row's normals need the triangles on both of its sides: each row goes out one row late,
    // and the rows just outside the job are made for their triangles only.
    VertexNormals& normals = *worker.vertexNormals;
    normals.restart();
    const std::int32_t top = std::max(job.first - 1, 0);
    const std::int32_t bottom = std::min(job.end, height - 1);
    std::span<MeshVertex> previous = worker.makeRow(top, worker.above);
    Vec3 share;
    for (std::int32_t y = top + 1; y <= bottom; ++y) {
        const std::span<MeshVertex> current = worker.makeRow(y, worker.below);
        if (y == job.end) {
            share = normals.takeMiddleShare(); // the next job counts this pair
        }
        normals.addPair(y, {m_layout.rowStart(y - 1), previous, m_layout.rowStart(y), current, &middle});
        normals.finishRow(previous);
        if (y - 1 >= job.first) {
            writer.vertices(sink, VertexStreams(previous));
            out.rowDone(StageVertices, y);
        }
        std::swap(worker.above, worker.below);
        previous = {worker.above.data(), current.size()};
    }
    if (!last) {
        if (flat) {
            {
                std::lock_guard lock(m_mutex);
                m_middleShares[static_cast<std::size_t>(job.number)] = share;
                ++m_sharesIn;
            }
            m_sharesChanged.notify_all();
        }
        return;
    }
    share = normals.takeMiddleShare();
    normals.finishRow(previous);
    writer.vertices(sink, VertexStreams(previous));
    if (flat) {
        middle.normal = vertexNormal(middleSum(job.number, share));
        writer.vertices(sink, VertexStreams({&middle, 1}));
    }
    out.rowDone(StageVertices, height);
}

Vec3 MeshProducer::middleSum(std::int64_t lastJob, const Vec3& lastShare) {
    std::unique_lock lock(m_mutex);
    m_sharesChanged.wait(lock, [&] { return m_sharesIn == lastJob || m_abandoned; });
    if (m_sharesIn != lastJob) {
        throw Abandoned{};
    }
    // In job order, the same sum on every run.
    m_middleShares[static_cast<std::size_t>(lastJob)] = lastShare;
    Vec3 sum;
    for (const Vec3& share : m_middleShares) {
        sum += share;
    }
    return sum;
}

void MeshProducer::faceJob(Worker& worker, const Job& job, ChunkWriter& out) {
    StageSink sink(out, StageFaces);
    MeshWriter& writer = worker.writer;
    const std::int32_t width = m_layout.shape().width;
    const bool plain = m_layout.isPlainGrid() && !m_corners;
    const MeshVertex middle = m_layout.shape().base == MeshBase::Flat ? worker.rows.middle() : MeshVertex{};
    PairVertices pair;
    pair.middle = &middle;
    if (m_corners) {
        pair.below = worker.makeRow(job.first - 1, worker.below);
    }
    worker.triangles.resize(static_cast<std::size_t>(m_layout.pairTriangles()));
    for (std::int32_t r = job.first; r < job.end; ++r) {
        if (plain && writer.gridCells(sink, r, width)) {
            out.rowDone(StageFaces, r + 1);
            continue;
        }
        if (m_corners) {
            std::swap(worker.above, worker.below);
            pair.above = {worker.above.data(), pair.below.size()};
            pair.aboveStart = m_layout.rowStart(r - 1);
            pair.below = worker.makeRow(r, worker.below);
            pair.belowStart = m_layout.rowStart(r);
        }
        MeshTriangle* next = worker.triangles.data();
        m_layout.forEachTriangle(r, [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
            if (m_holes && !(pair.at(a).valid && pair.at(b).valid && pair.at(c).valid)) {
                return;
            }
            *next++ = {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)}};
        });
        writer.triangles(sink, {worker.triangles.data(), next}, pair);
        out.rowDone(StageFaces, r + 1);
    }
}

} // namespace core
