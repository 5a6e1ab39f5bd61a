// The one place a block of slots is given back, in a file of its own: a test program that
// defines release_slot_block() itself is linked with its own instead of this one.

#include <sys/mman.h>

#include "core/flow/slot_memory.h"

namespace ostrivan::core {

void release_slot_block(std::span<std::uint8_t> block, bool, void* mapping, std::size_t mapped) {
    if (mapping != nullptr) {
        ::munmap(mapping, mapped);
    } else {
        delete[] block.data();
    }
}

}  // namespace ostrivan::core
