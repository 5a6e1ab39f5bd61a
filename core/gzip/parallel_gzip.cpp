#include "core/gzip/parallel_gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "core/gzip/block_deflater.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t BLOCK = 128 * 1024;
constexpr std::size_t WINDOW = 32 * 1024;
constexpr std::uint8_t HEADER[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 255};

void append_le32(WipedBytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

struct ParallelGzipCompressor::Job {
    WipedBytes dictionary, input, output;
    bool last = false;
    bool done = false;
    std::uint32_t crc = 0;
    std::exception_ptr error;
};

ParallelGzipCompressor::ParallelGzipCompressor(Input input, unsigned threads)
    : input_(std::move(input)), ready_(std::begin(HEADER), std::end(HEADER)) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    max_in_flight_ = 2 * threads;
    for (unsigned i = 0; i < threads; ++i) {
        workers_.start([this](const std::stop_token& stop) { work(stop); });
    }
}

ParallelGzipCompressor::~ParallelGzipCompressor() = default;

std::size_t ParallelGzipCompressor::read(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    for (;;) {
        const std::size_t n = std::min(out.size() - filled, ready_.size() - taken_);
        if (n > 0) std::memcpy(out.data() + filled, ready_.data() + taken_, n);
        filled += n;
        taken_ += n;
        if (filled == out.size()) break;
        if (input_ended_ && in_flight_.empty()) {
            if (trailer_queued_) break;
            ready_.clear();
            append_le32(ready_, crc_);
            append_le32(ready_, static_cast<std::uint32_t>(total_));
            taken_ = 0;
            trailer_queued_ = true;
            continue;
        }
        top_up();
        collect_front();
    }
    // The threads compress the next blocks while the reader works on these bytes.
    top_up();
    return filled;
}

void ParallelGzipCompressor::top_up() {
    while (!input_ended_ && in_flight_.size() < max_in_flight_) {
        WipedBytes block(BLOCK);
        const std::size_t n = input_(block);
        block.resize(n);
        consumed_ += n;
        // A full block is never the last: the one after it may be empty.
        input_ended_ = n < BLOCK;
        dispatch(std::move(block), input_ended_);
    }
}

void ParallelGzipCompressor::dispatch(WipedBytes block, bool last) {
    auto job = std::make_unique<Job>();
    job->dictionary = window_;
    job->last = last;
    // The next block's dictionary: the last 32 KiB of input up to this block's end.
    window_.insert(window_.end(), block.begin(), block.end());
    if (window_.size() > WINDOW) window_.erase(window_.begin(), window_.end() - WINDOW);
    job->input = std::move(block);
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(job.get());
        in_flight_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void ParallelGzipCompressor::collect_front() {
    Job* job = in_flight_.front().get();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [job] { return job->done; });
    }
    if (job->error) std::rethrow_exception(job->error);
    crc_ = static_cast<std::uint32_t>(
        crc32_combine(crc_, job->crc, static_cast<z_off_t>(job->input.size())));
    total_ += job->input.size();
    ready_ = std::move(job->output);
    taken_ = 0;
    in_flight_.pop_front();
}

void ParallelGzipCompressor::work(const std::stop_token& stop) {
    std::optional<BlockDeflater> deflater;
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return !pending_.empty(); }) &&
           !stop.stop_requested()) {
        Job* job = pending_.front();
        pending_.pop_front();
        lock.unlock();
        try {
            if (!deflater) deflater.emplace();
            deflater->compress(job->dictionary, job->input, job->last, job->output);
            job->crc = static_cast<std::uint32_t>(
                crc32(0, job->input.data(), static_cast<uInt>(job->input.size())));
        } catch (...) {
            job->error = std::current_exception();
        }
        lock.lock();
        job->done = true;
        changed_.notify_all();
    }
}

}  // namespace ostrivan::core
