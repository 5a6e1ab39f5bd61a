#pragma once
// A two-stage pipeline inside one file operation: the calling thread fills buffers, a
// second thread consumes them in order. A small fixed set of reusable buffers bounds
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

/// One buffer of the pipeline: `data` has a fixed capacity, `size` bytes are in use.
struct Chunk {
    std::vector<std::uint8_t> data;
    std::size_t size = 0;
};

class ChunkPipeline {
  public:
    using Consumer = std::function<void(const Chunk&)>;

    /// Starts the consumer thread with `count` buffers of `capacity` bytes.
    ChunkPipeline(std::size_t count, std::size_t capacity, Consumer consumer);
    /// Stops and joins the consumer; chunks not yet consumed are dropped.
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    /// A free buffer for the producer (waits for one). Throws what the consumer threw.
    [[nodiscard]] Chunk& acquire();
    /// Hands a filled buffer to the consumer, after every one submitted before it.
    void submit(Chunk& chunk);
    /// Waits until every submitted chunk was consumed. Throws what the consumer threw.
    void finish();

  private:
    void consume_loop();
    void rethrow_if_failed();

    std::vector<Chunk> chunks_;
    std::deque<Chunk*> free_;
    std::deque<Chunk*> ready_;
    Consumer consumer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::exception_ptr error_;
    std::size_t busy_ = 0;  // chunks taken by the consumer and not yet returned
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ostrivan::core
