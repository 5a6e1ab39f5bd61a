#include "core/flow/pipeline.h"

namespace ostrivan::core {

ChunkPipeline::ChunkPipeline(std::size_t count, std::size_t capacity, Consumer consumer)
    : chunks_(count), consumer_(std::move(consumer)) {
    for (auto& chunk : chunks_) {
        chunk.data.resize(capacity);
        free_.push_back(&chunk);
    }
    thread_ = std::thread([this] { consume_loop(); });
}

ChunkPipeline::~ChunkPipeline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ChunkPipeline::rethrow_if_failed() {
    if (error_) std::rethrow_exception(error_);
}

Chunk& ChunkPipeline::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || error_; });
    rethrow_if_failed();
    Chunk* chunk = free_.front();
    free_.pop_front();
    chunk->size = 0;
    return *chunk;
}

void ChunkPipeline::submit(Chunk& chunk) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(&chunk);
    }
    changed_.notify_all();
}

void ChunkPipeline::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (ready_.empty() && busy_ == 0) || error_; });
    rethrow_if_failed();
}

void ChunkPipeline::consume_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !ready_.empty() || stopping_; });
        if (stopping_) return;
        Chunk* chunk = ready_.front();
        ready_.pop_front();
        ++busy_;
        lock.unlock();
        std::exception_ptr error;
        try {
            if (!error_) consumer_(*chunk);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !error_) error_ = error;
        --busy_;
        free_.push_back(chunk);
        changed_.notify_all();
    }
}

}  // namespace ostrivan::core
