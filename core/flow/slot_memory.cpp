#include "core/flow/slot_memory.h"

#include <sys/mman.h>

#include <new>

namespace ostrivan::core {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

}  // namespace

SlotMemory::SlotMemory(std::size_t slots, std::size_t size) : slots_(slots), size_(size) {
    const std::size_t total = slots * size;
    if (total < HUGE_PAGE) {
        base_ = new std::uint8_t[total == 0 ? 1 : total];
        return;
    }
    // Room to start at a huge-page boundary; the unused head and tail are never touched.
    mapped_ = round_up(total, HUGE_PAGE) + HUGE_PAGE;
    mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    auto* aligned = reinterpret_cast<std::uint8_t*>(
        round_up(reinterpret_cast<std::uintptr_t>(mapping_), HUGE_PAGE));
    // Only a hint: where huge pages are off, the block works the same with small ones.
    (void)::madvise(aligned, round_up(total, HUGE_PAGE), MADV_HUGEPAGE);
    base_ = aligned;
}

SlotMemory::~SlotMemory() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mapped_);
    } else {
        delete[] base_;
    }
}

}  // namespace ostrivan::core
