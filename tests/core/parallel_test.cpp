// The within-file threads: the thread helper, the chunk flow, its slots' memory and the
// block-parallel gzip compressor with its block deflater.

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/error.h"
#include "core/base/threads.h"
#include "core/flow/chunk_flow.h"
#include "core/flow/slot_memory.h"
#include "core/gzip/block_deflater.h"
#include "core/gzip/parallel_gzip.h"
#include "core_support.h"
#include "thread_launch_seam.h"
#include "tools/gzip_streams.h"

namespace ostrivan::core {
namespace {

using ostrivan::testing::FailingThreadStarts;
using ostrivan::testing::pattern_bytes;

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text_like(std::size_t size) {
    static const char* const words[] = {"alpha",   "bravo", "charlie", "delta", "echo",
                                        "foxtrot", "golf",  "hotel",   "india", "juliet"};
    std::string text;
    for (std::uint32_t x = 7; text.size() < size;) {
        x = x * 1664525u + 1013904223u;
        text += words[(x >> 16) % 10];
        text += (x >> 8) % 13 == 0 ? '\n' : ' ';
    }
    text.resize(size);
    return text;
}

/// The input of a compressor: `input` handed out in whole buffers, fewer bytes only at
/// its end.
ParallelGzipCompressor::Input input_of(const std::string& input) {
    return [&input, at = std::size_t{0}](std::span<std::uint8_t> buffer) mutable {
        const std::size_t n = std::min(buffer.size(), input.size() - at);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
        at += n;
        return n;
    };
}

std::string parallel_gzip(const std::string& input, unsigned threads) {
    ParallelGzipCompressor gzip(input_of(input), threads);
    // Read in odd sizes, so that blocks straddle the reads; every read but the last ones
    // fills its buffer.
    std::string out;
    std::vector<std::uint8_t> buffer(100003);
    bool ended = false;
    for (std::size_t i = 1;; ++i) {
        const std::size_t want = i * 7919 % buffer.size() + 1;
        const std::size_t n = gzip.read({buffer.data(), want});
        if (ended) {
            EXPECT_EQ(n, 0u) << "bytes after a short read";
        }
        if (n == 0) break;
        if (n < want) ended = true;
        out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(gzip.consumed(), input.size());
    EXPECT_EQ(gzip.read(buffer), 0u) << "bytes after the end";
    return out;
}

std::string gunzip(const std::string& z) {
    std::string out;
    tools::GzipDecompressor gzip(
        [&](std::span<const std::uint8_t> p) { out.append(p.begin(), p.end()); });
    gzip.update(bytes(z));
    gzip.finish();
    return out;
}

std::size_t zlib_level9_size(const std::string& input) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(input.data()),
              static_cast<uLong>(input.size()), 9);
    return size + 18 - 6;  // gzip wrapper instead of zlib's
}

TEST(ParallelGzip, OneValidMemberWithTheFixedHeaderForEveryBlockBoundary) {
    const std::size_t block = 128 * 1024;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block, 5 * block + 77}) {
        for (unsigned threads : {1u, 2u, 4u}) {
            const std::string input = text_like(size);
            const std::string z = parallel_gzip(input, threads);
            ASSERT_GE(z.size(), 18u);
            EXPECT_EQ(z.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10));
            EXPECT_EQ(gunzip(z), input) << size << " bytes, " << threads << " threads";
            // One member: a single decoder stream must end exactly at the end.
            z_stream s{};
            inflateInit2(&s, 31);
            std::vector<Bytef> out(input.size() + 1);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
            s.avail_in = static_cast<uInt>(z.size());
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
            EXPECT_EQ(s.avail_in, 0u);
            inflateEnd(&s);
        }
    }
    EXPECT_EQ(parallel_gzip("", 2).size(), 20u);
}

TEST(ParallelGzip, CompressesWithinOnePercentOfOneDeflateStream) {
    const std::string input = text_like(4 << 20);
    const double ours = static_cast<double>(parallel_gzip(input, 2).size());
    EXPECT_LE(ours, 1.01 * static_cast<double>(zlib_level9_size(input)));
    const std::string noise = pattern_bytes(1 << 20);
    EXPECT_EQ(gunzip(parallel_gzip(noise, 2)), noise);
}

/// Raw deflate data inflated with `dictionary` primed; the bytes made, and whether the
/// final block was reached.
std::pair<std::string, bool> raw_inflate(const std::string& dictionary, const std::string& z) {
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
    if (!dictionary.empty()) {
        EXPECT_EQ(inflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()),
                                       static_cast<uInt>(dictionary.size())),
                  Z_OK);
    }
    std::string out(1 << 20, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_SYNC_FLUSH);
    EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END) << rc;
    EXPECT_EQ(s.avail_in, 0u) << "input left over";
    out.resize(static_cast<std::size_t>(s.total_out));
    inflateEnd(&s);
    return {out, rc == Z_STREAM_END};
}

// zlib's bound is no promise for a sync flush (incompressible input passes it by a few
// bytes), and a deflate call that fills its room may hold back the end of the block
// with all input consumed: the block must still come out whole, however short the room
// the first call gets.
TEST(BlockDeflater, EveryBlockComesOutWholeHoweverShortItsFirstRoom) {
    const std::string dictionary = text_like(32 * 1024);
    const std::pair<const char*, std::string> inputs[] = {
        {"incompressible", pattern_bytes(128 * 1024, 11)},
        {"text", text_like(128 * 1024)},
        {"empty", ""},
    };
    for (const auto& [label, input] : inputs) {
        for (bool last : {false, true}) {
            SCOPED_TRACE(::testing::Message() << label << (last ? ", last block" : ""));
            core::WipedBytes reference;
            core::BlockDeflater().compress(bytes(dictionary), bytes(input), last, reference);
            const std::size_t size = reference.size();
            const auto n = static_cast<std::ptrdiff_t>(size);
            for (std::ptrdiff_t signed_room :
                 {std::ptrdiff_t{1}, std::ptrdiff_t{5}, n / 2, n - 5, n - 1, n, n + 1}) {
                if (signed_room <= 0) continue;
                const auto room = static_cast<std::size_t>(signed_room);
                SCOPED_TRACE(::testing::Message() << "first room " << room << " of " << size);
                core::WipedBytes out;
                try {
                    core::BlockDeflater(room).compress(bytes(dictionary), bytes(input), last, out);
                } catch (const CoreError& e) {
                    ADD_FAILURE() << e.what();
                    continue;
                }
                const std::string z(out.begin(), out.end());
                const auto [inflated, final_block] = raw_inflate(dictionary, z);
                EXPECT_TRUE(inflated == input) << "the block was cut short";
                EXPECT_EQ(final_block, last);
                if (!last) {
                    ASSERT_GE(z.size(), 4u);
                    EXPECT_EQ(z.substr(z.size() - 4), std::string("\0\0\xff\xff", 4))
                        << "no sync flush at the end";
                }
            }
        }
    }
}

TEST(Threads, AFailureToStartIsAnErrorAndTheThreadsStartedBeforeAreStoppedAndJoined) {
    std::mutex mutex;
    std::condition_variable_any changed;
    int ended = 0;
    {
        Threads threads;
        FailingThreadStarts failing(2);
        for (int i = 0; i < 2; ++i) {
            threads.start([&](const std::stop_token& stop) {
                std::unique_lock lock(mutex);
                changed.wait(lock, stop, [] { return false; });
                ++ended;
            });
        }
        try {
            threads.start([](const std::stop_token&) {});
            FAIL() << "the third thread started";
        } catch (const CoreError& e) {
            EXPECT_EQ(e.kind(), core::ErrorKind::system);
            EXPECT_EQ(e.failure().op, core::FileOp::start_thread);
            EXPECT_EQ(e.code(), EAGAIN);
        }
        EXPECT_EQ(threads.size(), 2u);
    }
    EXPECT_EQ(ended, 2) << "a thread was not asked to stop, or not joined";
}

TEST(Threads, EveryUserOfAThreadReportsAFailureToStartOneAsAnError) {
    const std::string input = text_like(1 << 20);
    const struct {
        const char* label;
        int starts;  // that succeed before the failure
        std::function<void()> run;
    } cases[] = {
        {"a chunk flow", 0,
         [] {
             ChunkFlow flow(
                 2,
                 [](std::size_t, std::uint64_t) -> bool {
                     ADD_FAILURE() << "a chunk was read";
                     return false;
                 },
                 {{[](std::size_t, std::uint64_t) {}, 0, false, ChunkFlow::Prefers::none}});
             flow.run({});
         }},
        {"the first of three deflating threads", 0,
         [&] { ParallelGzipCompressor gzip(input_of(input), 3); }},
        {"the last of three deflating threads", 2,
         [&] { ParallelGzipCompressor gzip(input_of(input), 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FailingThreadStarts failing(c.starts);
        try {
            c.run();
            FAIL() << "no failure";
        } catch (const CoreError& e) {
            EXPECT_EQ(e.kind(), core::ErrorKind::system);
            EXPECT_EQ(e.failure().op, core::FileOp::start_thread);
            EXPECT_EQ(e.code(), EAGAIN);
        }
    }
    // And with threads to be had, the same work succeeds.
    EXPECT_EQ(gunzip(parallel_gzip(input, 3)), input);
}

/// What one run of a flow did: for each chunk its slot and, per stage, when it started
/// and ended (ticks of one counter shared by both threads).
class FlowLog {
  public:
    struct Span {
        std::uint64_t start = 0, end = 0;
        int runs = 0;
    };
    struct ChunkRecord {
        std::size_t slot = 0;
        std::uint64_t read_end = 0;
        std::map<int, Span> stages;
    };

    void read(std::size_t slot, std::uint64_t index, std::size_t stage_count,
              std::size_t slot_count) {
        std::lock_guard lock(mutex_);
        std::size_t unfinished = 0;
        for (const auto& [i, c] : chunks_) {
            const bool finished = c.stages.size() == stage_count &&
                                  std::all_of(c.stages.begin(), c.stages.end(),
                                              [](const auto& s) { return s.second.end != 0; });
            if (finished) continue;
            ++unfinished;
            EXPECT_NE(c.slot, slot) << "chunk " << index << " took the slot of unfinished " << i;
        }
        EXPECT_LT(unfinished, slot_count) << "more chunks in flight than slots";
        EXPECT_EQ(chunks_.count(index), 0u) << "chunk " << index << " read twice";
        chunks_[index].slot = slot;
        chunks_[index].read_end = ++tick_;
    }
    void start(int stage, std::size_t slot, std::uint64_t index) {
        std::lock_guard lock(mutex_);
        ChunkRecord& c = chunks_[index];
        EXPECT_EQ(c.slot, slot) << "stage " << stage << " of chunk " << index;
        ++c.stages[stage].runs;
        c.stages[stage].start = ++tick_;
    }
    void end(int stage, std::uint64_t index) {
        std::lock_guard lock(mutex_);
        chunks_[index].stages[stage].end = ++tick_;
    }
    const std::map<std::uint64_t, ChunkRecord>& chunks() const { return chunks_; }

  private:
    std::mutex mutex_;
    std::uint64_t tick_ = 0;
    std::map<std::uint64_t, ChunkRecord> chunks_;
};

struct StageShape {
    std::uint32_t after;
    bool ordered;
    ChunkFlow::Prefers prefers;
};

/// A little work, different per chunk and stage, so that the threads interleave.
void busy(std::uint64_t index, int stage) {
    volatile std::uint64_t x = 0;
    for (std::uint64_t i = 0; i < 2000 * ((index * 7 + static_cast<std::uint64_t>(stage)) % 5);
         ++i) {
        x = x + i;
    }
}

TEST(ChunkFlow, EveryChunkPassesEveryStageOnceAfterWhatItNeedsAndInOrderWhereAsked) {
    using P = ChunkFlow::Prefers;
    const std::vector<StageShape> encrypt = {
        {0, true, P::caller}, {1, true, P::helper}, {1, false, P::none}};
    const std::vector<StageShape> decrypt = {
        {0, true, P::helper}, {0, false, P::caller}, {2, false, P::none}};
    const std::vector<StageShape> inflate = {
        {0, true, P::helper}, {0, false, P::none}, {2, true, P::caller}, {4, false, P::none}};
    const std::vector<StageShape> one = {{0, true, P::none}};
    const struct {
        const char* label;
        std::vector<StageShape> stages;
        std::size_t slots;
        std::uint64_t chunks;
    } shapes[] = {
        {"encrypt-like", encrypt, 8, 200}, {"decrypt-like", decrypt, 3, 200},
        {"inflate-like", inflate, 2, 100}, {"one stage", one, 1, 50},
        {"one slot", decrypt, 1, 30},      {"no chunks", encrypt, 4, 0},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.label);
        FlowLog log;
        std::vector<ChunkFlow::Stage> stages;
        for (std::size_t k = 0; k < shape.stages.size(); ++k) {
            const int stage = static_cast<int>(k);
            stages.push_back({[&log, stage](std::size_t slot, std::uint64_t index) {
                                  log.start(stage, slot, index);
                                  busy(index, stage);
                                  log.end(stage, index);
                              },
                              shape.stages[k].after, shape.stages[k].ordered,
                              shape.stages[k].prefers});
        }
        const std::size_t stage_count = stages.size();
        ChunkFlow flow(
            shape.slots,
            [&](std::size_t slot, std::uint64_t index) {
                if (index == shape.chunks) return false;
                EXPECT_LT(index, shape.chunks) << "read past the end";
                log.read(slot, index, stage_count, shape.slots);
                return true;
            },
            std::move(stages));
        std::uint64_t last_done = 0;
        flow.run([&](std::uint64_t done) {
            EXPECT_GE(done, last_done);
            last_done = done;
        });
        EXPECT_EQ(last_done, shape.chunks) << "the last report counts every chunk";

        ASSERT_EQ(log.chunks().size(), shape.chunks);
        for (const auto& [index, c] : log.chunks()) {
            ASSERT_EQ(c.stages.size(), stage_count) << "chunk " << index;
            for (const auto& [stage, span] : c.stages) {
                SCOPED_TRACE(::testing::Message() << "chunk " << index << ", stage " << stage);
                EXPECT_EQ(span.runs, 1);
                EXPECT_GT(span.start, c.read_end);
                const StageShape& s = shape.stages[static_cast<std::size_t>(stage)];
                for (int before = 0; before < static_cast<int>(stage_count); ++before) {
                    if (s.after & (1u << before)) {
                        EXPECT_GT(span.start, c.stages.at(before).end) << "ran before " << before;
                    }
                }
                if (s.ordered && index > 0) {
                    EXPECT_GT(span.start, log.chunks().at(index - 1).stages.at(stage).end);
                }
            }
        }
    }
}

TEST(ChunkFlow, TheFirstFailureStopsBothThreadsAndReachesTheCaller) {
    const struct {
        const char* label;
        int failing;  // -1: the source, 0 and 1: a stage, 2: the report between tasks
    } cases[] = {{"source", -1}, {"first stage", 0}, {"second stage", 1}, {"report", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto fail_at = [&](int who, std::uint64_t index) {
            // From the sixth on: reports between tasks may skip a count.
            if (who == c.failing && index >= 5) throw core::system_error(ENOSPC);
        };
        auto stage = [&](int k) {
            return [&, k](std::size_t, std::uint64_t index) { fail_at(k, index); };
        };
        ChunkFlow flow(4,
                       [&](std::size_t, std::uint64_t index) {
                           fail_at(-1, index);
                           return index < 1000;
                       },
                       {{stage(0), 0, true, ChunkFlow::Prefers::caller},
                        {stage(1), 1, false, ChunkFlow::Prefers::helper}});
        try {
            flow.run([&](std::uint64_t done) { fail_at(2, done); });
            FAIL() << "the failure was lost";
        } catch (const CoreError& e) {
            EXPECT_STREQ(e.what(), "No space left on device");
        }
    }
}

TEST(ChunkFlow, AFailureOnTheCallingThreadEndsTheRunWhateverTheHelperWasDoing) {
    // The source never ends, so a helper left alone would work, or wait, for ever.
    const struct {
        const char* label;
        int failing_report;           // the call of the report between tasks that fails; 0: none
        std::uint64_t failing_chunk;  // the chunk the source fails to read; 0: none
    } cases[] = {{"the first report", 1, 0}, {"a later report", 7, 0}, {"the source", 0, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::promise<std::string> outcome;
        std::future<std::string> ended = outcome.get_future();
        std::thread runner([&] {
            ChunkFlow flow(
                3,
                [&](std::size_t, std::uint64_t index) {
                    if (c.failing_chunk != 0 && index == c.failing_chunk)
                        throw CoreError(core::ErrorKind::library, {}, "read");
                    return true;
                },
                {{[](std::size_t, std::uint64_t) {}, 0, true, ChunkFlow::Prefers::helper}});
            int reports = 0;
            try {
                flow.run([&](std::uint64_t) {
                    if (++reports == c.failing_report)
                        throw CoreError(core::ErrorKind::library, {}, "report");
                });
                outcome.set_value("no failure");
            } catch (const CoreError& e) {
                outcome.set_value(e.what());
            }
        });
        // A watchdog only: the run ends at once, or the test cannot go on.
        if (ended.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
            std::fprintf(stderr, "%s: ChunkFlow::run never returned\n", c.label);
            std::abort();
        }
        runner.join();
        EXPECT_EQ(ended.get(), c.failing_report != 0 ? "report" : "read");
    }
}

// Small blocks come from the heap, large ones from a mapping of their own aligned by hand:
// either way every slot is its own, whole and writable.
TEST(SlotMemory, SlotsAreDisjointAndWholeOnTheHeapAndInAMapping) {
    const std::pair<std::size_t, std::size_t> cases[] = {
        {1, 16}, {3, 4096 + 16}, {8, (std::size_t{1} << 20) + 16}, {3, (std::size_t{3} << 20) + 5}};
    for (const auto& [slots, size] : cases) {
        SCOPED_TRACE(std::to_string(slots) + " x " + std::to_string(size));
        SlotMemory memory(slots, size);
        ASSERT_EQ(memory.slots(), slots);
        for (std::size_t s = 0; s < slots; ++s) {
            ASSERT_EQ(memory.span(s).size(), size);
            for (std::size_t i = 0; i < size; ++i)
                memory.data(s)[i] = static_cast<std::uint8_t>(s * 31 + i);
        }
        for (std::size_t s = 0; s < slots; ++s) {
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < size; ++i)
                wrong += memory.data(s)[i] != static_cast<std::uint8_t>(s * 31 + i);
            EXPECT_EQ(wrong, 0u) << "slot " << s;
        }
    }
}

}  // namespace
}  // namespace ostrivan::core
