#pragma once
// The buffers of a stream's slots, in one block of memory owned by one object.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrivan::core {

/// `slots` buffers of `size` bytes each, left uninitialised (every pass writes a slot
/// before it reads it). A stream's first touch of fresh memory costs a page fault per
/// page, thousands for a large file's slots, and under virtualisation each fault can
/// take microseconds: a large block therefore gets a mapping of its own, aligned to and
/// marked for huge pages, which the kernel backs with a few large pages where it can.
/// A small block (a small file's) comes from the ordinary heap, where it is reused
/// from file to file.
class SlotMemory {
  public:
    SlotMemory(std::size_t slots, std::size_t size);
    SlotMemory(const SlotMemory&) = delete;
    SlotMemory& operator=(const SlotMemory&) = delete;
    ~SlotMemory();

    [[nodiscard]] std::size_t slots() const { return slots_; }
    [[nodiscard]] std::uint8_t* data(std::size_t slot) const { return base_ + slot * size_; }
    [[nodiscard]] std::span<std::uint8_t> span(std::size_t slot) const {
        return {data(slot), size_};
    }

  private:
    std::size_t slots_;
    std::size_t size_;
    std::uint8_t* base_ = nullptr;
    void* mapping_ = nullptr;  // null when the block is on the heap
    std::size_t mapped_ = 0;
};

}  // namespace ostrivan::core
