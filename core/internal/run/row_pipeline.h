// RowPipeline: mesh text made by jobs on one or more threads and written in job order by whichever
// of them hands over the next chunk in order; the caller learns, in order, which rows are complete
// in the file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// A run of output bytes from one pass, and the rows whose last byte it holds.
struct TextChunk {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::int32_t stage = 0;
    std::int32_t firstRowDone = 0; // progress numerator of the first row completed in this chunk
    std::int32_t rowsDone = 0;
    std::int64_t job = 0;   // the chunks of job n come after every chunk of job n - 1
    std::int64_t index = 0; // and in this order among themselves
    bool endsJob = false;
    std::exception_ptr error;  // what ended the job early; nothing after this chunk is written
    std::int32_t producer = 0; // whose pool it belongs to
};

// Rows of one pass whose text is entirely in the file.
struct RowsWritten {
    std::int32_t stage = 0;
    std::int32_t firstRowDone = 0;
    std::int32_t rowsDone = 0;
};

class RowPipeline;

// One producer's side: appends text and marks rows as complete. A producer that makes several
// jobs begins each one; one that never does makes job 0.
class ChunkWriter {
public:
    // Which of the pipeline's producers this is, from 0.
    std::int32_t producer() const noexcept { return m_producer; }
    // Ends the job under way, if any, and starts job. Jobs a producer makes go up; the text of
    // every job from 0 on must be made by one producer or another. Throws (a type of the
    // pipeline's own) once the pipeline stops, or once a job before this one has failed.
    void beginJob(std::int64_t job);

    // Room for at least bytes (at most RowPipeline::kMaxReserve) in the current chunk of stage.
    char* reserve(std::int32_t stage, std::size_t bytes);
    // Takes the text written since reserve up to end.
    void commit(char* end) noexcept;
    // The current row of stage is complete; numerator is its progress numerator.
    void rowDone(std::int32_t stage, std::int32_t numerator);

private:
    friend class RowPipeline;
    ChunkWriter(RowPipeline& pipeline, std::int32_t producer) : m_pipeline(pipeline), m_producer(producer) {}
    void handOver(bool endsJob = false, std::exception_ptr error = nullptr);
    void endJob(std::exception_ptr error = nullptr);

    RowPipeline& m_pipeline;
    std::int32_t m_producer;
    TextChunk* m_chunk = nullptr;
    std::int64_t m_job = -1; // none under way yet
    std::int64_t m_index = 0;
};

class RowPipeline {
public:
    static constexpr std::size_t kChunkSize = 128 * 1024;
    static constexpr std::size_t kMaxReserve = 4096;
    static constexpr std::size_t kChunks = 8; // of each producer

    // Starts produce on producers threads, each of which makes jobs through the ChunkWriter it is
    // given. Chunks are passed to write in order of jobs, one at a time, by the producer that
    // completes the run of chunks in order (no thread of its own: on two cores a writer thread
    // costs a wake-up for each chunk).
    RowPipeline(std::int32_t producers, const std::function<void(ChunkWriter&)>& produce,
                std::function<void(const char*, std::size_t)> write);
    // The same with one producer.
    RowPipeline(std::function<void(ChunkWriter&)> produce, std::function<void(const char*, std::size_t)> write)
        : RowPipeline(1, produce, std::move(write)) {}
    // Stops the producers (at their next chunk) and waits for them.
    ~RowPipeline();
    // The same, at once; nothing is written after it returns.
    void stop();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Waits for the next rows complete in the file and returns true with them (all that are, up
    // to the end of their pass), or false once
    // everything is written; after the rows written before it, rethrows what the producer or the
    // writer threw.
    bool nextRows(RowsWritten& rows);

private:
    friend class ChunkWriter;
    struct Cancelled {};

    // A producer's own chunks: one producer waiting for the writer never holds up another.
    struct Pool {
        std::vector<TextChunk> storage;
        std::deque<TextChunk*> free;
        std::condition_variable freeChanged; // its producer waits for free chunks
    };

    void runProducer(ChunkWriter& writer, const std::function<void(ChunkWriter&)>& produce);
    TextChunk* takeFree(std::int32_t producer); // producer side; throws Cancelled once stopping
    void publish(TextChunk* chunk);             // producer side
    void checkJob(std::int64_t job);            // producer side; throws Cancelled
    // Writes the chunks that are next in order, unless another producer already does; under
    // m_mutex, which it releases while writing.
    void writeInOrder(std::unique_lock<std::mutex>& lock);
    TextChunk* nextInOrder(); // the next chunk to write if it has been made; under m_mutex

    std::mutex m_mutex;
    // A waiting thread is woken for a batch of work, not for each chunk: wake-ups cost more than
    // the text of a small chunk on a busy machine.
    std::condition_variable m_rowsChanged; // the caller waits for written rows
    std::vector<std::unique_ptr<Pool>> m_pools;
    std::map<std::pair<std::int64_t, std::int64_t>, TextChunk*> m_filled; // by job and index
    std::int64_t m_writeJob = 0;                                          // the next chunk to write
    std::int64_t m_writeIndex = 0;
    std::int64_t m_failedJob = -1; // the first job that failed, once one has
    std::deque<RowsWritten> m_rows;
    std::chrono::steady_clock::time_point m_rowsSince; // when m_rows last became non-empty
    std::int32_t m_producing = 0;                      // producers still at work
    bool m_writing = false;                            // a producer is writing chunks
    bool m_writtenAll = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::function<void(const char*, std::size_t)> m_write;
    std::vector<std::thread> m_producers;
};

} // namespace core
