#pragma once
// The buffers of a stream's slots, in one block of memory owned by one object.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrivan::core {

/// `slots` buffers of `size` bytes each, zeroed. A stream's first touch of fresh memory
/// costs a page fault per page, thousands for a large file's slots, and under
/// virtualisation each fault can take microseconds: a large block therefore gets a
/// mapping of its own, aligned to and marked for huge pages, which the kernel backs with
/// a few large pages where it can. A small block (a small file's) comes from the ordinary
/// heap, where it is reused from file to file. A block that holds plaintext is
/// overwritten with zeros before it is given back, so that no restored data lingers in
/// freed memory.
class SlotMemory {
  public:
    enum class Wipe { no, on_release };

    SlotMemory(std::size_t slots, std::size_t size, Wipe wipe = Wipe::no);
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
    bool wipe_;
    std::uint8_t* base_ = nullptr;
    void* mapping_ = nullptr;  // null when the block is on the heap
    std::size_t mapped_ = 0;
};

/// Gives the block `block` of a SlotMemory back, after its wipe where `wiped`: unmaps
/// `mapping` (of `mapped` bytes) when the block has a mapping of its own, else frees it
/// from the heap. Defined alone in its own file (slot_release.cpp), so that a test
/// program can link its own in its place and look at every block as it goes.
void release_slot_block(std::span<std::uint8_t> block, bool wiped, void* mapping,
                        std::size_t mapped);

}  // namespace ostrivan::core
