#pragma once
// A two-stage pipeline inside one file operation: the calling thread fills slots, a
// second thread consumes them in order. A small fixed set of reusable slots bounds
// memory and keeps the two stages at most a few chunks apart.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrivan::core {

/// One slot of the pipeline: a buffer that holds one chunk; `data` has a fixed
/// capacity, `size` bytes are in use.
struct PipelineSlot {
    std::vector<std::uint8_t> data;
    std::size_t size = 0;
};

class ChunkPipeline {
  public:
    using Consumer = std::function<void(const PipelineSlot&)>;

    /// Starts the consumer thread with `count` slots of `capacity` bytes.
    ChunkPipeline(std::size_t count, std::size_t capacity, Consumer consumer);
    /// Stops and joins the consumer; chunks not yet consumed are dropped.
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    /// A free slot for the producer (waits for one). Throws what the consumer threw.
    [[nodiscard]] PipelineSlot& acquire();
    /// Hands a filled slot to the consumer, after every one submitted before it.
    void submit(PipelineSlot& slot);
    /// Waits until every submitted chunk was consumed. Throws what the consumer threw.
    void finish();

  private:
    void consume_loop();
    void rethrow_if_failed();

    std::vector<PipelineSlot> slots_;
    std::deque<PipelineSlot*> free_;
    std::deque<PipelineSlot*> ready_;
    Consumer consumer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::exception_ptr error_;
    std::size_t busy_ = 0;  // slots taken by the consumer and not yet returned
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ostrivan::core
