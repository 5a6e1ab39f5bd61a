#pragma once
// A gzip compressor that deflates independent blocks on several threads and joins
// them into one member: each block is primed with the 32 KiB of input before it as
// dictionary and ends on a byte boundary (sync flush), the last one with the final
// block; the CRC-32s of the blocks are combined for the trailer. The result is one
// valid gzip member at level 9 with the fixed header, within a few bytes per block of
// what a single deflate stream gives.
//
// It is pulled from: the reader asks for compressed bytes, and the compressor reads
// input and hands blocks to its threads as they are needed, a few blocks ahead. Every
// block of input, dictionary and output, and the deflaters' own memory, is wiped before
// it is freed: a stopped run leaves none of the file in freed memory.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

#include "core/base/threads.h"
#include "core/gzip/wiped_memory.h"

namespace ostrivan::core {

class ParallelGzipCompressor {
  public:
    /// Fills the buffer with the next bytes of input; fewer only at the input's end.
    using Input = std::function<std::size_t(std::span<std::uint8_t>)>;

    /// Starts `threads` deflating threads (0: one per processor, at most 8). Throws
    /// CoreError when one cannot start (those started are stopped first).
    explicit ParallelGzipCompressor(Input input, unsigned threads = 0);
    /// Stops the threads; blocks not yet compressed are dropped.
    ~ParallelGzipCompressor();
    ParallelGzipCompressor(const ParallelGzipCompressor&) = delete;
    ParallelGzipCompressor& operator=(const ParallelGzipCompressor&) = delete;

    /// Fills `out` with the next bytes of the gzip member, reading and compressing input
    /// as needed; fewer only at the member's end, then nothing. Throws what reading the
    /// input or compressing threw.
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> out);
    /// The input bytes read so far; may be asked on any thread.
    [[nodiscard]] std::uint64_t consumed() const { return consumed_.load(); }

  private:
    struct Job;
    void top_up();
    void dispatch(WipedBytes block, bool last);
    void collect_front();
    void work(const std::stop_token& stop);

    Input input_;
    WipedBytes window_;                           // the last 32 KiB of input dispatched
    std::deque<std::unique_ptr<Job>> in_flight_;  // in output order
    std::deque<Job*> pending_;                    // not yet taken by a thread
    WipedBytes ready_;                            // output not yet handed out, from `taken_`
    std::size_t taken_ = 0;
    bool input_ended_ = false;
    bool trailer_queued_ = false;
    std::uint32_t crc_ = 0;
    std::uint64_t total_ = 0;
    std::atomic<std::uint64_t> consumed_{0};
    std::size_t max_in_flight_ = 0;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    Threads workers_;  // last: stopped and joined before anything they use goes
};

}  // namespace ostrivan::core
