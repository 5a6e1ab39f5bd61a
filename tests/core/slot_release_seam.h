#pragma once
// Every block of slots the core gives back, looked at as it goes. The core tests are
// linked with slot_release_seam.cpp, whose release_slot_block() stands in for the
// core's own: it lets a watcher see the block, after its wipe, then gives it back the
// same way.

#include <cstdint>
#include <functional>
#include <span>

namespace ostrivan::testing {

/// While it lives, `watch` sees every block released, and whether it was wiped.
class SlotReleaseWatch {
  public:
    using Watch = std::function<void(std::span<const std::uint8_t> block, bool wiped)>;
    explicit SlotReleaseWatch(Watch watch);
    ~SlotReleaseWatch();
    SlotReleaseWatch(const SlotReleaseWatch&) = delete;
    SlotReleaseWatch& operator=(const SlotReleaseWatch&) = delete;
};

}  // namespace ostrivan::testing
