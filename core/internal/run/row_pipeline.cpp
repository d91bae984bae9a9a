// RowPipeline: mesh text made on a second thread and handed back in order.
#include "core/internal/run/row_pipeline.h"

#include <chrono>

namespace core {

char* ChunkWriter::reserve(std::int32_t stage, std::size_t bytes) {
    if (m_chunk != nullptr && (m_chunk->stage != stage || m_chunk->size + bytes > RowPipeline::kChunkSize)) {
        handOver();
    }
    if (m_chunk == nullptr) {
        m_chunk = m_pipeline.takeFree();
        m_chunk->size = 0;
        m_chunk->stage = stage;
        m_chunk->rowsDone = 0;
        m_chunk->firstRowDone = 0;
    }
    return m_chunk->text.get() + m_chunk->size;
}

void ChunkWriter::commit(char* end) noexcept {
    m_chunk->size = static_cast<std::size_t>(end - m_chunk->text.get());
}

void ChunkWriter::rowDone(std::int32_t stage, std::int32_t numerator) {
    reserve(stage, 0); // a row without text (an image 0 pixels wide) still counts
    if (m_chunk->rowsDone == 0) {
        m_chunk->firstRowDone = numerator;
    }
    ++m_chunk->rowsDone;
    // A full chunk goes at once, so the writer never waits on a row that is already made.
    if (m_chunk->size >= RowPipeline::kChunkSize - RowPipeline::kMaxReserve) {
        handOver();
    }
}

void ChunkWriter::handOver() {
    if (m_chunk != nullptr) {
        m_pipeline.publish(m_chunk);
        m_chunk = nullptr;
    }
}

RowPipeline::RowPipeline(std::function<void(ChunkWriter&)> produce, std::function<void(const char*, std::size_t)> write)
    : m_storage(kChunks) {
    for (TextChunk& chunk : m_storage) {
        chunk.text.reset(new char[kChunkSize]);
        m_free.push_back(&chunk);
    }
    m_producer = std::thread([this, produce = std::move(produce)] {
        ChunkWriter writer(*this);
        std::exception_ptr error;
        try {
            produce(writer);
            writer.handOver();
        } catch (const Cancelled&) {
        } catch (...) {
            error = std::current_exception();
            // Rows made before the failure still reach the file, as they would from one thread.
            writer.handOver();
        }
        {
            std::lock_guard lock(m_mutex);
            if (error && !m_error) {
                m_error = error;
            }
            m_produced = true;
        }
        m_filledChanged.notify_one();
    });
    m_writer = std::thread([this, write = std::move(write)] { writeChunks(write); });
}

RowPipeline::~RowPipeline() {
    stop();
}

void RowPipeline::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_freeChanged.notify_all();
    m_filledChanged.notify_all();
    if (m_producer.joinable()) {
        m_producer.join();
    }
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

void RowPipeline::writeChunks(const std::function<void(const char*, std::size_t)>& write) {
    constexpr std::size_t kWakeForFilled = 2;
    constexpr std::size_t kWakeForFree = kChunks / 2;
    // The caller is woken for a batch of rows, or once rows have waited kRowsWaitAtMost: a
    // display needs no more, and each wake-up of the caller takes a core from the work.
    constexpr std::size_t kWakeForRows = 64;
    constexpr auto kRowsWaitAtMost = std::chrono::milliseconds(20);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_filledChanged.wait(lock, [this] { return m_stopping || m_filled.size() >= kWakeForFilled || m_produced; });
        if (m_stopping || m_filled.empty()) {
            break;
        }
        TextChunk* chunk = m_filled.front();
        m_filled.pop_front();
        lock.unlock();
        try {
            write(chunk->text.get(), chunk->size);
        } catch (...) {
            lock.lock();
            // The write error is the first thing wrong with the file; the producer stops.
            m_error = std::current_exception();
            m_stopping = true;
            lock.unlock();
            m_freeChanged.notify_all();
            lock.lock();
            break;
        }
        lock.lock();
        if (chunk->rowsDone > 0) {
            m_rows.push_back({chunk->stage, chunk->firstRowDone, chunk->rowsDone});
        }
        m_free.push_back(chunk);
        const bool wakeProducer = m_free.size() == kWakeForFree;
        bool wakeCaller = false;
        if (chunk->rowsDone > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (m_rows.size() == 1) {
                m_rowsSince = now; // the oldest rows the caller has not taken
            }
            wakeCaller = m_rows.size() >= kWakeForRows || now - m_rowsSince >= kRowsWaitAtMost;
        }
        lock.unlock();
        if (wakeProducer) {
            m_freeChanged.notify_one();
        }
        if (wakeCaller) {
            m_rowsChanged.notify_one();
        }
        lock.lock();
    }
    m_writtenAll = true;
    lock.unlock();
    m_rowsChanged.notify_one();
}

TextChunk* RowPipeline::takeFree() {
    std::unique_lock lock(m_mutex);
    // Once short of chunks, wait until the writer has freed a batch of them.
    if (m_free.empty()) {
        m_freeChanged.wait(lock, [this] { return m_stopping || m_free.size() >= kChunks / 2; });
    }
    if (m_stopping) {
        throw Cancelled{};
    }
    TextChunk* chunk = m_free.front();
    m_free.pop_front();
    return chunk;
}

void RowPipeline::publish(TextChunk* chunk) {
    bool wakeWriter = false;
    {
        std::lock_guard lock(m_mutex);
        m_filled.push_back(chunk);
        wakeWriter = m_filled.size() == 2;
    }
    if (wakeWriter) {
        m_filledChanged.notify_one();
    }
}

bool RowPipeline::nextRows(RowsWritten& rows) {
    std::unique_lock lock(m_mutex);
    m_rowsChanged.wait(lock, [this] { return !m_rows.empty() || m_writtenAll; });
    if (!m_rows.empty()) {
        // Everything written so far in one go, as long as it continues the same pass.
        rows = m_rows.front();
        m_rows.pop_front();
        while (!m_rows.empty() && m_rows.front().stage == rows.stage &&
               m_rows.front().firstRowDone == rows.firstRowDone + rows.rowsDone) {
            rows.rowsDone += m_rows.front().rowsDone;
            m_rows.pop_front();
        }
        return true;
    }
    if (m_error) {
        std::rethrow_exception(m_error);
    }
    return false;
}

} // namespace core
