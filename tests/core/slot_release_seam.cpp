#include "slot_release_seam.h"

#include <sys/mman.h>

#include <mutex>
#include <utility>

#include "core/flow/slot_memory.h"

namespace ostrivan {
namespace {

std::mutex watch_mutex;
testing::SlotReleaseWatch::Watch watch;  // empty: nobody looks

}  // namespace

namespace core {

// Stands in for the core's own definition (core/flow/slot_release.cpp) in this program.
void release_slot_block(std::span<std::uint8_t> block, bool wiped, void* mapping,
                        std::size_t mapped) {
    {
        std::lock_guard lock(watch_mutex);
        if (watch) watch(block, wiped);
    }
    if (mapping != nullptr) {
        ::munmap(mapping, mapped);
    } else {
        delete[] block.data();
    }
}

}  // namespace core

namespace testing {

SlotReleaseWatch::SlotReleaseWatch(Watch w) {
    std::lock_guard lock(watch_mutex);
    watch = std::move(w);
}

SlotReleaseWatch::~SlotReleaseWatch() {
    std::lock_guard lock(watch_mutex);
    watch = {};
}

}  // namespace testing
}  // namespace ostrivan
