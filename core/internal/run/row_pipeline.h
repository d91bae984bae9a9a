// RowPipeline: mesh text made on one thread and written on another; the caller learns, in order,
// which rows are complete in the file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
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
};

// Rows of one pass whose text is entirely in the file.
struct RowsWritten {
    std::int32_t stage = 0;
    std::int32_t firstRowDone = 0;
    std::int32_t rowsDone = 0;
};

class RowPipeline;

// The producer's side: appends text and marks rows as complete.
class ChunkWriter {
public:
    // Room for at least bytes (at most RowPipeline::kMaxReserve) in the current chunk of stage.
    char* reserve(std::int32_t stage, std::size_t bytes);
    // Takes the text written since reserve up to end.
    void commit(char* end) noexcept;
    // The current row of stage is complete; numerator is its progress numerator.
    void rowDone(std::int32_t stage, std::int32_t numerator);

private:
    friend class RowPipeline;
    explicit ChunkWriter(RowPipeline& pipeline) : m_pipeline(pipeline) {}
    void handOver();

    RowPipeline& m_pipeline;
    TextChunk* m_chunk = nullptr;
};

class RowPipeline {
public:
    static constexpr std::size_t kChunkSize = 128 * 1024;
    static constexpr std::size_t kMaxReserve = 4096;
    static constexpr std::size_t kChunks = 8;

    // Starts produce on one thread, which makes text through the ChunkWriter it is given, and
    // write on another, which takes each chunk in order.
    RowPipeline(std::function<void(ChunkWriter&)> produce, std::function<void(const char*, std::size_t)> write);
    // Stops both threads (at their next chunk) and waits for them.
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

    TextChunk* takeFree();          // producer side; throws Cancelled once stopping
    void publish(TextChunk* chunk); // producer side
    void writeChunks(const std::function<void(const char*, std::size_t)>& write);

    std::mutex m_mutex;
    // One condition for each waiting thread. A waiting thread is woken for a batch of work, not
    // for each chunk: wake-ups cost more than the text of a small chunk on a busy machine.
    std::condition_variable m_freeChanged;   // the producer waits for free chunks
    std::condition_variable m_filledChanged; // the writer waits for filled chunks
    std::condition_variable m_rowsChanged;   // the caller waits for written rows
    std::vector<TextChunk> m_storage;
    std::deque<TextChunk*> m_free;
    std::deque<TextChunk*> m_filled;
    std::deque<RowsWritten> m_rows;
    std::chrono::steady_clock::time_point m_rowsSince; // when m_rows last became non-empty
    bool m_produced = false;
    bool m_writtenAll = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::thread m_producer;
    std::thread m_writer;
};

} // namespace core
