// MeshProducer: the bytes of a full-grid mesh in any format, made in jobs of a few rows each by
// the row pipeline's producers side by side, and written in order.
#pragma once

#include "core/internal/formats/mesh_writer.h"
#include "core/internal/mesh/mesh_layout.h"
#include "core/internal/mesh/mesh_rows.h"
#include "core/internal/mesh/vec3.h"
#include "core/internal/run/height_rows.h"
#include "core/internal/run/row_pipeline.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace core {

class MeshProducer {
public:
    // All must outlive the producer. writers holds one writer of the mesh for each producer of
    // the pipeline: a writer keeps what it learns from the vertices it writes (a GLB's bounds),
    // to be combined once every job is done. With holes, the triangles at a vertex that is not
    // valid are left out. rowsPerJob 0 sizes the jobs by the bytes of their rows; the bytes are
    // the same for any size.
    MeshProducer(HeightRows& image, const MeshLayout& layout, const ReliefGrid& grid, std::vector<MeshWriter*> writers,
                 bool normals, bool holes, std::int32_t rowsPerJob = 0);

    // On each producer's thread: makes jobs until none is left. The first writes the header;
    // the vertex jobs mark each image row done in the vertex pass, and the face jobs each row
    // pair in the face pass.
    void produce(ChunkWriter& out);

private:
    struct Worker;
    // Rows first .. end - 1 of the vertex pass, or row pairs first .. end - 1 of the face pass.
    struct Job {
        std::int64_t number = 0;
        bool faces = false;
        std::int32_t first = 0;
        std::int32_t end = 0;
    };

    bool claim(Worker& worker, Job& job);
    void readRows(Worker& worker, std::int32_t first, std::int32_t last);
    void vertexJob(Worker& worker, const Job& job, ChunkWriter& out);
    void faceJob(Worker& worker, const Job& job, ChunkWriter& out);
    // The sum of the middle vertex's shares once every vertex job has given its own.
    Vec3 middleSum(std::int64_t lastJob, const Vec3& lastShare);

    HeightRows& m_image;
    const MeshLayout& m_layout;
    const ReliefGrid& m_grid;
    std::vector<MeshWriter*> m_writers;
    bool m_normals;
    bool m_holes;
    bool m_corners;                // whether the face jobs need the vertices of their rows
    std::int32_t m_vertexRows = 1; // rows in a vertex job
    std::int32_t m_faceRows = 1;   // row pairs in a face job
    std::int64_t m_vertexJobs = 0;
    std::int64_t m_jobs = 0;

    // Jobs are claimed in order, and each reads its rows as it claims them: the image is read
    // from top to bottom, as a compressed BMP must be.
    std::mutex m_mutex;
    std::int64_t m_nextJob = 0;
    bool m_readFailed = false;
    std::int32_t m_recentRows[2] = {-1, -1}; // the last two rows read, for the jobs that share them
    std::vector<double> m_recent[2];
    // The flat base's middle vertex: each vertex job's share of its normal, summed in job order by
    // the last one, which waits for the others.
    std::condition_variable m_sharesChanged;
    std::vector<Vec3> m_middleShares;
    std::int64_t m_sharesIn = 0;
    bool m_abandoned = false; // a producer stopped: the last vertex job waits no longer
};

} // namespace core
