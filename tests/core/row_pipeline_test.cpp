// RowPipeline on its own: rows reported in order once written, merged up to the end of their
// pass, failures of either side after the rows before them, and stopping midway.
#include "core/internal/run/row_pipeline.h"

#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using core::ChunkWriter;
using core::RowPipeline;
using core::RowsWritten;
using namespace std::chrono_literals;

// A row that fills a chunk up to the point where the chunk is handed on: one row per chunk.
constexpr std::size_t kChunkRow = RowPipeline::kChunkSize - RowPipeline::kMaxReserve;

// The text of row n of stage: bytes of one letter that differs from the neighbouring rows'.
std::string rowText(std::int32_t stage, std::int32_t n, std::size_t bytes) {
    return std::string(bytes, static_cast<char>('a' + (stage * 7 + n) % 26));
}

// Makes the text of one row through out, in pieces no larger than a reservation may be.
void makeRow(ChunkWriter& out, std::int32_t stage, std::int32_t n, std::size_t bytes) {
    const std::string text = rowText(stage, n, bytes);
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t piece = std::min(RowPipeline::kMaxReserve, bytes - done);
        char* at = out.reserve(stage, piece);
        std::memcpy(at, text.data() + done, piece);
        out.commit(at + piece);
        done += piece;
    }
    out.rowDone(stage, n);
}

// One pass of rows first .. last, each bytes long.
struct Pass {
    std::int32_t stage;
    std::int32_t first;
    std::int32_t last;
    std::size_t bytes;
};

// What the writer side received: written by the writer thread, read by the test once the
// pipeline has stopped; the byte count may be read at any time.
struct File {
    std::string text;
    std::atomic<std::size_t> size{0};
    void append(const char* data, std::size_t n) {
        text.append(data, n);
        size += n;
    }
};

// Takes rows from the pipeline until it is done or throws, checking on the way that every
// reported row is already in the file and that each report holds rows of one pass in order.
struct Reported {
    std::vector<RowsWritten> batches;
    std::vector<std::pair<std::int32_t, std::int32_t>> rows; // (stage, numerator), one per row
    std::string error;                                       // what nextRows threw, if anything
};

void take(RowPipeline& pipeline, const File& file, const std::vector<Pass>& passes, Reported& reported) {
    try {
        RowsWritten batch;
        while (pipeline.nextRows(batch)) {
            reported.batches.push_back(batch);
            for (std::int32_t i = 0; i < batch.rowsDone; ++i) {
                reported.rows.emplace_back(batch.stage, batch.firstRowDone + i);
            }
            // The bytes of every row reported so far.
            std::size_t needed = 0;
            for (const auto& [stage, n] : reported.rows) {
                for (const Pass& pass : passes) {
                    if (pass.stage == stage && n >= pass.first && n <= pass.last) {
                        needed += pass.bytes;
                    }
                }
            }
            EXPECT_GE(file.size.load(), needed) << "rows reported before their text was written";
        }
    } catch (const std::exception& error) {
        reported.error = error.what();
    }
}

std::vector<std::pair<std::int32_t, std::int32_t>> rowsOf(const std::vector<Pass>& passes) {
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    for (const Pass& pass : passes) {
        for (std::int32_t n = pass.first; n <= pass.last; ++n) {
            rows.emplace_back(pass.stage, n);
        }
    }
    return rows;
}

std::string textOf(const std::vector<Pass>& passes) {
    std::string text;
    for (const Pass& pass : passes) {
        for (std::int32_t n = pass.first; n <= pass.last; ++n) {
            text += rowText(pass.stage, n, pass.bytes);
        }
    }
    return text;
}

struct MergeCase {
    const char* name;
    std::vector<Pass> passes;
};

TEST(RowPipeline, RowsOfAPassArriveMergedInOrderNoneLostOrDoubled) {
    // The caller asks only once the last chunk is being written: everything before it is
    // complete, so the first answer is the whole first pass in one, and no further.
    const MergeCase cases[] = {
        {"vertices then faces", {{2, 1, 400, 1000}, {3, 2, 400, 1000}}},
        // Numbers that run on across the passes must still not join the passes.
        {"numbers running on into the next pass", {{2, 1, 400, 1000}, {3, 401, 800, 1000}}},
        {"rows of a picture without columns", {{2, 1, 300, 0}, {3, 2, 300, 0}}},
        {"a chunk for every row", {{2, 1, 12, kChunkRow}, {3, 2, 12, kChunkRow}}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::Watchdog watchdog(60s, c.name);
        File file;
        std::mutex mutex;
        std::condition_variable lastChunk;
        bool lastChunkWritten = false;
        const std::size_t total = textOf(c.passes).size();
        Reported reported;
        {
            RowPipeline pipeline(
                [&](ChunkWriter& out) {
                    for (const Pass& pass : c.passes) {
                        for (std::int32_t n = pass.first; n <= pass.last; ++n) {
                            makeRow(out, pass.stage, n, pass.bytes);
                        }
                    }
                },
                [&](const char* text, std::size_t size) {
                    file.append(text, size);
                    if (file.size == total) {
                        std::lock_guard lock(mutex);
                        lastChunkWritten = true;
                        lastChunk.notify_all();
                    }
                });
            if (total > 0) {
                std::unique_lock lock(mutex);
                lastChunk.wait(lock, [&] { return lastChunkWritten; });
            }
            take(pipeline, file, c.passes, reported);
            pipeline.stop();
        }
        EXPECT_EQ(reported.error, "");
        EXPECT_EQ(reported.rows, rowsOf(c.passes));
        EXPECT_EQ(file.text, textOf(c.passes));
        ASSERT_FALSE(reported.batches.empty());
        if (total > 0) {
            const Pass& first = c.passes.front();
            EXPECT_EQ(reported.batches.front().stage, first.stage);
            EXPECT_EQ(reported.batches.front().firstRowDone, first.first);
            EXPECT_EQ(reported.batches.front().rowsDone, first.last - first.first + 1);
        }
    }
}

struct FailureCase {
    const char* name;
    std::size_t rowBytes;
    std::int32_t rows;           // rows the producer makes: 1 .. rows
    std::int32_t producerThrows; // the producer throws instead of making this row; 0: never
    std::int32_t writerThrows;   // the writer throws at this call; 0: never
    std::int32_t rowsReported;   // rows 1 .. rowsReported are reported, then the error
    const char* error;
};

constexpr FailureCase kFailureCases[] = {
    {"writer fails at its third chunk", kChunkRow, 40, 0, 3, 2, "disk full"},
    {"writer fails at once", kChunkRow, 40, 0, 1, 0, "disk full"},
    {"producer fails within a chunk", 100, 40, 6, 0, 5, "row 6 unreadable"},
    {"producer fails after whole chunks", kChunkRow, 40, 4, 0, 3, "row 4 unreadable"},
};

TEST(RowPipeline, AFailureComesAfterTheRowsWrittenBeforeIt) {
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.name);
        const testsupport::Watchdog watchdog(60s, c.name);
        const std::vector<Pass> written = {{2, 1, c.rowsReported, c.rowBytes}};
        File file;
        int writes = 0;
        Reported reported;
        {
            RowPipeline pipeline(
                [&](ChunkWriter& out) {
                    for (std::int32_t n = 1; n <= c.rows; ++n) {
                        if (n == c.producerThrows) {
                            throw std::runtime_error("row " + std::to_string(n) + " unreadable");
                        }
                        makeRow(out, 2, n, c.rowBytes);
                    }
                },
                [&](const char* text, std::size_t size) {
                    if (++writes == c.writerThrows) {
                        throw std::runtime_error("disk full");
                    }
                    file.append(text, size);
                });
            take(pipeline, file, written, reported);
            pipeline.stop();
        }
        EXPECT_EQ(reported.error, c.error);
        EXPECT_EQ(reported.rows, rowsOf(written));
        EXPECT_EQ(file.text, textOf(written));
        if (c.writerThrows != 0) {
            EXPECT_EQ(writes, c.writerThrows) << "written after the writer failed";
        }
    }
}

TEST(RowPipeline, StopEndsAProducerThatWouldNeverFinish) {
    const testsupport::Watchdog watchdog(60s, "stopping the pipeline");
    constexpr std::size_t kRowBytes = 1000;
    File file;
    Reported reported;
    std::size_t sizeAtStop = 0;
    {
        RowPipeline pipeline(
            [](ChunkWriter& out) {
                for (std::int32_t n = 1;; ++n) {
                    makeRow(out, 2, n, kRowBytes);
                }
            },
            [&](const char* text, std::size_t size) { file.append(text, size); });
        RowsWritten first;
        ASSERT_TRUE(pipeline.nextRows(first));
        reported.batches.push_back(first);
        for (std::int32_t i = 0; i < first.rowsDone; ++i) {
            reported.rows.emplace_back(first.stage, first.firstRowDone + i);
        }
        pipeline.stop();
        sizeAtStop = file.size;
        // What was written before the stop is still reported, then the pipeline says it is done.
        take(pipeline, file, {{2, 1, 1000000, kRowBytes}}, reported);
    }
    EXPECT_EQ(reported.error, "");
    EXPECT_EQ(file.size.load(), sizeAtStop) << "written after stop returned";
    ASSERT_EQ(sizeAtStop % kRowBytes, 0u);
    const auto rowsInFile = static_cast<std::int32_t>(sizeAtStop / kRowBytes);
    ASSERT_GT(rowsInFile, 0);
    const std::vector<Pass> inFile = {{2, 1, rowsInFile, kRowBytes}};
    EXPECT_EQ(reported.rows, rowsOf(inFile));
    EXPECT_EQ(file.text, textOf(inFile));
}

} // namespace

namespace {

// Jobs of rowsPerJob rows each (job j holds rows j * rowsPerJob + 1 ..), claimed in turn by two
// producers. The producer of job failingJob throws after failingRows of its rows; the other
// producer's job after it is held until the failure has happened, so that its text is made and
// must be dropped.
struct JobFailureCase {
    const char* name;
    std::size_t rowBytes;
    std::int32_t jobs;
    std::int32_t rowsPerJob;
    std::int32_t failingJob; // -1: none
    std::int32_t failingRows;
};

constexpr JobFailureCase kJobCases[] = {
    {"small jobs, no failure", 300, 40, 3, -1, 0},
    {"jobs of several chunks, no failure", kChunkRow / 2, 12, 5, -1, 0},
    {"a job fails midway while the next is made", 300, 20, 4, 7, 2},
    {"the first job fails at once", kChunkRow / 2, 10, 3, 0, 0},
};

TEST(RowPipeline, JobsOfTwoProducersAreWrittenInOrderUpToAFailedOne) {
    for (const JobFailureCase& c : kJobCases) {
        SCOPED_TRACE(c.name);
        const testsupport::Watchdog watchdog(60s, c.name);
        const std::int32_t rowsWritten = c.failingJob < 0 ? c.jobs * c.rowsPerJob
                                                          : c.failingJob * c.rowsPerJob + c.failingRows;
        const std::vector<Pass> written = {{2, 1, rowsWritten, c.rowBytes}};
        File file;
        Reported reported;
        std::atomic<std::int32_t> next{0};
        std::mutex mutex;
        std::condition_variable failed;
        bool hasFailed = false;
        {
            RowPipeline pipeline(
                2,
                [&](ChunkWriter& out) {
                    for (std::int32_t job = next++; job < c.jobs; job = next++) {
                        out.beginJob(job);
                        if (c.failingJob >= 0 && job == c.failingJob + 1) {
                            std::unique_lock lock(mutex);
                            failed.wait(lock, [&] { return hasFailed; });
                        }
                        for (std::int32_t i = 0; i < c.rowsPerJob; ++i) {
                            if (job == c.failingJob && i == c.failingRows) {
                                {
                                    std::lock_guard lock(mutex);
                                    hasFailed = true;
                                }
                                failed.notify_all();
                                throw std::runtime_error("job " + std::to_string(job) + " failed");
                            }
                            makeRow(out, 2, job * c.rowsPerJob + i + 1, c.rowBytes);
                        }
                    }
                },
                [&](const char* text, std::size_t size) { file.append(text, size); });
            take(pipeline, file, written, reported);
            pipeline.stop();
        }
        EXPECT_EQ(reported.error, c.failingJob < 0 ? "" : "job " + std::to_string(c.failingJob) + " failed");
        EXPECT_EQ(reported.rows, rowsOf(written));
        EXPECT_TRUE(file.text == textOf(written));
    }
}

} // namespace
