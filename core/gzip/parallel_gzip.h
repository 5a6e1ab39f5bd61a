#pragma once
// A gzip compressor that deflates independent blocks on several threads and joins
// them into one member: each block is primed with the 32 KiB of input before it as
// dictionary and ends on a byte boundary (sync flush), the last one with the final
// block; the CRC-32s of the blocks are combined for the trailer. The result is one
// valid gzip member at level 9 with the fixed header, within a few bytes per block of
// what a single deflate stream gives.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/gzip/gzip_stream.h"

namespace ostrivan::core {

class ParallelGzipCompressor {
  public:
    /// `threads` 0 picks the number of processors (at most 8).
    explicit ParallelGzipCompressor(ByteSink sink, unsigned threads = 0);
    ~ParallelGzipCompressor();
    ParallelGzipCompressor(const ParallelGzipCompressor&) = delete;
    ParallelGzipCompressor& operator=(const ParallelGzipCompressor&) = delete;

    void update(std::span<const std::uint8_t> in);
    /// Compresses the rest, then writes the final block and the trailer.
    void finish();

  private:
    struct Job;
    void dispatch(bool last);
    void collect_front();
    void work();

    ByteSink sink_;
    std::vector<std::uint8_t> block_;             // input gathered for the next job
    std::vector<std::uint8_t> window_;            // the last 32 KiB of input dispatched
    std::deque<std::unique_ptr<Job>> in_flight_;  // in output order
    std::deque<Job*> pending_;                    // not yet taken by a worker
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::uint32_t crc_ = 0;
    std::uint64_t total_ = 0;
    std::size_t max_in_flight_;
    std::vector<std::thread> workers_;
};

}  // namespace ostrivan::core
