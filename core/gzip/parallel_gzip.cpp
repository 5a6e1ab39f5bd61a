#include "core/gzip/parallel_gzip.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <optional>

#include "core/base/error.h"
#include "core/gzip/block_deflater.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t BLOCK = 128 * 1024;
constexpr std::size_t WINDOW = 32 * 1024;
constexpr std::uint8_t HEADER[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 255};

void append_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

struct ParallelGzipCompressor::Job {
    std::vector<std::uint8_t> dictionary, input, output;
    bool last = false;
    bool done = false;
    std::uint32_t crc = 0;
    std::exception_ptr error;
};

ParallelGzipCompressor::ParallelGzipCompressor(ByteSink sink, unsigned threads)
    : sink_(std::move(sink)) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    max_in_flight_ = 2 * threads;
    block_.reserve(BLOCK);
    sink_(HEADER);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ParallelGzipCompressor::~ParallelGzipCompressor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void ParallelGzipCompressor::update(std::span<const std::uint8_t> in) {
    while (!in.empty()) {
        std::size_t n = std::min(in.size(), BLOCK - block_.size());
        block_.insert(block_.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
        in = in.subspan(n);
        if (block_.size() == BLOCK) dispatch(false);
    }
}

void ParallelGzipCompressor::finish() {
    dispatch(true);
    while (!in_flight_.empty()) collect_front();
    std::vector<std::uint8_t> trailer;
    append_le32(trailer, crc_);
    append_le32(trailer, static_cast<std::uint32_t>(total_));
    sink_(trailer);
}

void ParallelGzipCompressor::dispatch(bool last) {
    auto job = std::make_unique<Job>();
    job->dictionary = window_;
    job->last = last;
    // The next block's dictionary: the last 32 KiB of input up to this block's end.
    std::vector<std::uint8_t> window = std::move(window_);
    window.insert(window.end(), block_.begin(), block_.end());
    if (window.size() > WINDOW) window.erase(window.begin(), window.end() - WINDOW);
    window_ = std::move(window);
    job->input = std::move(block_);
    block_ = {};
    block_.reserve(BLOCK);
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(job.get());
        in_flight_.push_back(std::move(job));
    }
    changed_.notify_all();
    while (in_flight_.size() > max_in_flight_) collect_front();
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
    sink_(job->output);
    in_flight_.pop_front();
}

void ParallelGzipCompressor::work() {
    std::optional<BlockDeflater> deflater;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !pending_.empty() || stopping_; });
        if (stopping_) return;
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
