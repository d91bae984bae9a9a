// RowPipeline: mesh text made by jobs on producer threads, written and handed back in order.
#include "core/internal/run/row_pipeline.h"

#include <chrono>

namespace core {

void ChunkWriter::beginJob(std::int64_t job) {
    endJob();
    m_pipeline.checkJob(job);
    m_job = job;
    m_index = 0;
}

char* ChunkWriter::reserve(std::int32_t stage, std::size_t bytes) {
    if (m_job < 0) {
        m_job = 0; // a producer that never begins a job makes job 0
    }
    if (m_chunk != nullptr && (m_chunk->stage != stage || m_chunk->size + bytes > RowPipeline::kChunkSize)) {
        handOver();
    }
    if (m_chunk == nullptr) {
        m_chunk = m_pipeline.takeFree(m_producer);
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

void ChunkWriter::handOver(bool endsJob, std::exception_ptr error) {
    if (m_chunk == nullptr && endsJob) {
        // The end of a job is marked on a chunk, an empty one if need be.
        m_chunk = m_pipeline.takeFree(m_producer);
        m_chunk->size = 0;
        m_chunk->rowsDone = 0;
    }
    if (m_chunk != nullptr) {
        m_chunk->job = m_job;
        m_chunk->index = m_index++;
        m_chunk->endsJob = endsJob;
        m_chunk->error = std::move(error);
        m_pipeline.publish(m_chunk);
        m_chunk = nullptr;
    }
}

void ChunkWriter::endJob(std::exception_ptr error) {
    if (m_job >= 0) {
        handOver(true, std::move(error));
        m_job = -1;
    }
}

RowPipeline::RowPipeline(std::int32_t producers, const std::function<void(ChunkWriter&)>& produce,
                         std::function<void(const char*, std::size_t)> write)
    : m_write(std::move(write)) {
    for (std::int32_t i = 0; i < producers; ++i) {
        auto pool = std::make_unique<Pool>();
        pool->storage.resize(kChunks);
        for (TextChunk& chunk : pool->storage) {
            chunk.text.reset(new char[kChunkSize]);
            chunk.producer = i;
            pool->free.push_back(&chunk);
        }
        m_pools.push_back(std::move(pool));
    }
    m_producing = producers;
    if (producers == 0) {
        m_writtenAll = true;
    }
    for (std::int32_t i = 0; i < producers; ++i) {
        m_producers.emplace_back([this, i, produce] {
            ChunkWriter writer(*this, i);
            runProducer(writer, produce);
        });
    }
}

RowPipeline::~RowPipeline() {
    stop();
}

void RowPipeline::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    for (const auto& pool : m_pools) {
        pool->freeChanged.notify_all();
    }
    for (std::thread& producer : m_producers) {
        if (producer.joinable()) {
            producer.join();
        }
    }
}

void RowPipeline::runProducer(ChunkWriter& writer, const std::function<void(ChunkWriter&)>& produce) {
    try {
        produce(writer);
        writer.endJob();
    } catch (const Cancelled&) {
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Rows made before the failure still reach the file, as they would from one thread; the
        // failure is reported after them, in its job's place.
        bool placed = false;
        if (writer.m_job >= 0) {
            std::int64_t failed = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_failedJob < 0 || writer.m_job < m_failedJob) {
                    m_failedJob = writer.m_job;
                }
                failed = m_failedJob;
            }
            if (failed == writer.m_job) {
                try {
                    writer.endJob(error);
                    placed = true;
                } catch (const Cancelled&) {
                }
            }
        }
        if (!placed) {
            bool stopped = false;
            {
                std::lock_guard lock(m_mutex);
                // Outside any job: nothing can be placed after it in order, so everything stops.
                if (!m_error && m_failedJob < 0) {
                    m_error = error;
                    m_stopping = true;
                    stopped = true;
                }
            }
            if (stopped) {
                for (const auto& pool : m_pools) {
                    pool->freeChanged.notify_all();
                }
            }
        }
    }
    std::unique_lock lock(m_mutex);
    --m_producing;
    // The last one out writes what is left, or learns that another producer is still writing it.
    writeInOrder(lock);
}

TextChunk* RowPipeline::nextInOrder() {
    if (m_filled.empty() || m_filled.begin()->first != std::pair(m_writeJob, m_writeIndex)) {
        return nullptr;
    }
    TextChunk* chunk = m_filled.begin()->second;
    m_filled.erase(m_filled.begin());
    if (chunk->endsJob) {
        ++m_writeJob;
        m_writeIndex = 0;
    } else {
        ++m_writeIndex;
    }
    return chunk;
}

void RowPipeline::writeInOrder(std::unique_lock<std::mutex>& lock) {
    // The caller is woken for a batch of rows, or once rows have waited kRowsWaitAtMost: a
    // display needs no more, and each wake-up of the caller takes a core from the work.
    constexpr std::size_t kWakeForRows = 64;
    constexpr auto kRowsWaitAtMost = std::chrono::milliseconds(20);
    if (m_writing || m_writtenAll) {
        return; // whoever writes also takes the chunks that are in order by the time it is done
    }
    m_writing = true;
    bool wakeCaller = false;
    for (;;) {
        TextChunk* chunk = m_stopping ? nullptr : nextInOrder();
        if (chunk == nullptr) {
            break;
        }
        lock.unlock();
        std::exception_ptr writeError;
        try {
            m_write(chunk->text.get(), chunk->size);
        } catch (...) {
            writeError = std::current_exception();
        }
        lock.lock();
        Pool* home = m_pools[static_cast<std::size_t>(chunk->producer)].get();
        home->free.push_back(chunk);
        if (writeError) {
            // The write error is the first thing wrong with the file; the producers stop.
            m_error = writeError;
            m_stopping = true;
            wakeCaller = true;
            break;
        }
        if (chunk->rowsDone > 0) {
            m_rows.push_back({chunk->stage, chunk->firstRowDone, chunk->rowsDone});
        }
        const bool failed = chunk->error != nullptr;
        if (failed) {
            m_error = chunk->error;
            m_stopping = true;
            chunk->error = nullptr;
        }
        const bool wakeProducer = home->free.size() == kChunks / 2;
        wakeCaller = wakeCaller || failed;
        if (chunk->rowsDone > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (m_rows.size() == 1) {
                m_rowsSince = now; // the oldest rows the caller has not taken
            }
            wakeCaller = wakeCaller || m_rows.size() >= kWakeForRows || now - m_rowsSince >= kRowsWaitAtMost;
        }
        if (wakeProducer || wakeCaller) {
            lock.unlock();
            if (wakeProducer) {
                home->freeChanged.notify_one();
            }
            if (wakeCaller) {
                m_rowsChanged.notify_one();
                wakeCaller = false;
            }
            lock.lock();
        }
        if (failed) {
            break;
        }
    }
    m_writing = false;
    // Nothing more is written once the pipeline stops, or once no producer is left to make it.
    const bool stopping = m_stopping;
    const bool done = stopping || m_producing == 0;
    if (done) {
        m_writtenAll = true;
    }
    lock.unlock();
    if (stopping) {
        for (const auto& pool : m_pools) {
            pool->freeChanged.notify_all();
        }
    }
    if (done || wakeCaller) {
        m_rowsChanged.notify_one();
    }
    lock.lock();
}

TextChunk* RowPipeline::takeFree(std::int32_t producer) {
    Pool& pool = *m_pools[static_cast<std::size_t>(producer)];
    std::unique_lock lock(m_mutex);
    // Once short of chunks, wait until the writer has freed a batch of them.
    if (pool.free.empty()) {
        pool.freeChanged.wait(lock, [this, &pool] { return m_stopping || pool.free.size() >= kChunks / 2; });
    }
    if (m_stopping) {
        throw Cancelled{};
    }
    TextChunk* chunk = pool.free.front();
    pool.free.pop_front();
    return chunk;
}

void RowPipeline::publish(TextChunk* chunk) {
    std::unique_lock lock(m_mutex);
    m_filled.emplace(std::pair(chunk->job, chunk->index), chunk);
    if (chunk->job == m_writeJob && chunk->index == m_writeIndex) {
        writeInOrder(lock);
    }
}

void RowPipeline::checkJob(std::int64_t job) {
    std::lock_guard lock(m_mutex);
    if (m_stopping || (m_failedJob >= 0 && job > m_failedJob)) {
        throw Cancelled{};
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
