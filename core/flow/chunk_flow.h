#pragma once
// Streams a file through a few stages on two threads: the calling one and a helper.
// Every chunk passes each stage once. A stage may need other stages of the same chunk
// done first, and an ordered stage (a serial cipher or MAC, say) takes the chunks one
// at a time in their order; any stage may run on either thread. A thread takes its own
// preferred stages first, then reads the next chunk, then whatever else is ready,
// oldest chunk first. So whichever stage is the slow one on this CPU keeps a core to
// itself, and the other core takes the rest, with no thread waiting while work is
// ready. A fixed set of slots bounds memory: a chunk holds its slot from the moment it
// is read until its last stage is done. Writing into one file is best an ordered stage
// too: two threads writing the same file contend for its lock in the kernel, and the
// one that waits spins instead of working.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace ostrivan::core {

class ChunkFlow {
  public:
    /// Fills `slot` with chunk `index` (chunks come in order, one at a time); returns
    /// false, leaving the slot unused, when the stream has no such chunk.
    using Source = std::function<bool(std::size_t slot, std::uint64_t index)>;
    using Work = std::function<void(std::size_t slot, std::uint64_t index)>;
    /// Called on the calling thread between its tasks and once more at the end, with the
    /// number of chunks that went through every stage; may throw to abandon the flow.
    using Between = std::function<void(std::uint64_t chunks_done)>;

    enum class Prefers { caller, helper, none };
    struct Stage {
        Work run;
        std::uint32_t after = 0;  // bit k: stage k of the same chunk must be done first
        bool ordered = false;
        Prefers prefers = Prefers::none;
    };

    ChunkFlow(std::size_t slots, Source source, std::vector<Stage> stages);
    ChunkFlow(const ChunkFlow&) = delete;
    ChunkFlow& operator=(const ChunkFlow&) = delete;

    /// Runs every chunk through every stage and returns when all are done. The first
    /// failure of the source or of a stage stops both threads and is thrown here, as is a
    /// failure to start the helper (before any chunk is read). A failure of `between`
    /// leaves the calling thread at once; the helper is stopped through its token and
    /// joined before it reaches the caller.
    void run(const Between& between);

  private:
    struct SlotState {
        std::uint64_t index = 0;
        std::uint32_t done = 0;
        std::uint32_t running = 0;
    };
    struct Task {
        std::size_t slot = 0;
        int stage = -1;  // -1: the source
    };
    void work(bool caller, const Between* between, const std::stop_token& stop);
    [[nodiscard]] bool pick(bool caller, Task& task);
    [[nodiscard]] bool ready(std::size_t slot, int stage) const;
    void complete(const Task& task, bool produced);
    [[nodiscard]] bool finished() const;

    Source source_;
    std::vector<Stage> stages_;
    std::vector<SlotState> slots_;
    std::vector<std::size_t> free_;
    std::deque<std::size_t> in_use_;   // oldest chunk first
    std::vector<std::uint64_t> next_;  // per ordered stage: the chunk it takes next
    std::uint32_t all_stages_ = 0;
    std::uint64_t next_chunk_ = 0;
    std::uint64_t chunks_done_ = 0;
    bool source_running_ = false;
    bool source_ended_ = false;
    std::exception_ptr error_;
    std::uint64_t changes_ = 0;  // counts the notifications, so that a waiter sees one
    std::mutex mutex_;
    std::condition_variable_any changed_;
};

}  // namespace ostrivan::core
