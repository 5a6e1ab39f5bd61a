#include "core/flow/slot_memory.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace ostrivan::core {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

}  // namespace

SlotMemory::SlotMemory(std::size_t slots, std::size_t size, Wipe wipe)
    : slots_(slots), size_(size), wipe_(wipe == Wipe::on_release) {
    const std::size_t total = slots * size;
    if (total < HUGE_PAGE) {
        // Zeroed, as a fresh mapping is: what a block holds is always a defined value.
        base_ = new std::uint8_t[total == 0 ? 1 : total]();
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
    const std::span<std::uint8_t> block{base_, slots_ * size_};
    // explicit_bzero, unlike memset, is never left out for memory about to be freed.
    if (wipe_) ::explicit_bzero(base_, block.size());
    release_slot_block(block, wipe_, mapping_, mapped_);
}

}  // namespace ostrivan::core
