#include "core/flow/pipeline.h"

namespace ostrivan::core {

ChunkPipeline::ChunkPipeline(std::size_t count, std::size_t capacity, Consumer consumer)
    : slots_(count), consumer_(std::move(consumer)) {
    for (auto& slot : slots_) {
        slot.data.resize(capacity);
        free_.push_back(&slot);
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

PipelineSlot& ChunkPipeline::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || error_; });
    rethrow_if_failed();
    PipelineSlot* slot = free_.front();
    free_.pop_front();
    slot->size = 0;
    return *slot;
}

void ChunkPipeline::submit(PipelineSlot& slot) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(&slot);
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
        PipelineSlot* slot = ready_.front();
        ready_.pop_front();
        ++busy_;
        lock.unlock();
        std::exception_ptr error;
        try {
            if (!error_) consumer_(*slot);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !error_) error_ = error;
        --busy_;
        free_.push_back(slot);
        changed_.notify_all();
    }
}

}  // namespace ostrivan::core
