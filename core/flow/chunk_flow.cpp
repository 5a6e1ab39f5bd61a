#include "core/flow/chunk_flow.h"

#include <algorithm>

#include "core/base/threads.h"

namespace ostrivan::core {

ChunkFlow::ChunkFlow(std::size_t slots, Source source, std::vector<Stage> stages)
    : source_(std::move(source)),
      stages_(std::move(stages)),
      slots_(std::max<std::size_t>(slots, 1)),
      next_(stages_.size(), 0),
      all_stages_(static_cast<std::uint32_t>((std::uint64_t{1} << stages_.size()) - 1)) {
    for (std::size_t i = slots_.size(); i-- > 0;) free_.push_back(i);
}

void ChunkFlow::run(const Between& between) {
    Threads helper;
    // The helper ends on its own once the flow is finished or has failed, or is stopped
    // through its token when this thread leaves early (a failure of `between`). Whatever
    // fails on it outside a stage ends the flow too, instead of the program.
    helper.start([this](const std::stop_token& stop) {
        try {
            work(false, nullptr, stop);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            ++changes_;
            changed_.notify_all();
        }
    });
    work(true, between ? &between : nullptr, {});
    helper.join();
    if (error_) std::rethrow_exception(error_);
}

bool ChunkFlow::ready(std::size_t slot, int stage) const {
    const Stage& s = stages_[static_cast<std::size_t>(stage)];
    const SlotState& state = slots_[slot];
    const std::uint32_t bit = 1u << stage;
    return (state.done & bit) == 0 && (state.running & bit) == 0 &&
           (state.done & s.after) == s.after &&
           (!s.ordered || next_[static_cast<std::size_t>(stage)] == state.index);
}

bool ChunkFlow::pick(bool caller, Task& task) {
    const Prefers mine = caller ? Prefers::caller : Prefers::helper;
    const int count = static_cast<int>(stages_.size());
    for (int stage = 0; stage < count; ++stage) {
        if (stages_[static_cast<std::size_t>(stage)].prefers != mine) continue;
        for (std::size_t slot : in_use_) {
            if (ready(slot, stage)) {
                task = {slot, stage};
                return true;
            }
        }
    }
    if (!source_running_ && !source_ended_ && !free_.empty()) {
        task = {free_.back(), -1};
        return true;
    }
    for (std::size_t slot : in_use_) {
        for (int stage = 0; stage < count; ++stage) {
            if (ready(slot, stage)) {
                task = {slot, stage};
                return true;
            }
        }
    }
    return false;
}

void ChunkFlow::complete(const Task& task, bool produced) {
    if (task.stage < 0) {
        source_running_ = false;
        if (!produced) {
            source_ended_ = true;
            free_.push_back(task.slot);
            return;
        }
        slots_[task.slot] = {next_chunk_++, 0, 0};
        in_use_.push_back(task.slot);
    } else {
        SlotState& state = slots_[task.slot];
        const std::uint32_t bit = 1u << task.stage;
        state.running &= ~bit;
        state.done |= bit;
        if (stages_[static_cast<std::size_t>(task.stage)].ordered) {
            ++next_[static_cast<std::size_t>(task.stage)];
        }
    }
    if (slots_[task.slot].done == all_stages_) {
        in_use_.erase(std::find(in_use_.begin(), in_use_.end(), task.slot));
        free_.push_back(task.slot);
        ++chunks_done_;
    }
}

bool ChunkFlow::finished() const {
    return source_ended_ && !source_running_ && in_use_.empty();
}

void ChunkFlow::work(bool caller, const Between* between, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // Only the calling thread reports, between its tasks and whenever it wakes. A failure
    // there leaves this function and run(), whose Threads then stops the helper.
    auto report = [&] {
        if (!between) return;
        const std::uint64_t done = chunks_done_;
        lock.unlock();
        (*between)(done);
        lock.lock();
    };
    auto changed = [&] {
        ++changes_;
        changed_.notify_all();
    };
    while (!error_ && !finished() && !stop.stop_requested()) {
        Task task;
        if (!pick(caller, task)) {
            const std::uint64_t seen = changes_;
            changed_.wait(lock, stop, [&] { return changes_ != seen; });
            report();
            continue;
        }
        std::uint64_t index = next_chunk_;
        if (task.stage < 0) {
            free_.pop_back();
            source_running_ = true;
        } else {
            slots_[task.slot].running |= 1u << task.stage;
            index = slots_[task.slot].index;
        }
        lock.unlock();
        bool produced = false;
        std::exception_ptr failure;
        try {
            if (task.stage < 0) {
                produced = source_(task.slot, index);
            } else {
                stages_[static_cast<std::size_t>(task.stage)].run(task.slot, index);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !error_) error_ = failure;
        complete(task, produced);
        changed();
        report();
    }
    // The last report, which the helper may have left to this thread alone.
    if (!error_) report();
    changed();
}

}  // namespace ostrivan::core
