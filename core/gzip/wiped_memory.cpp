#include "core/gzip/wiped_memory.h"

#include <cstdlib>
#include <cstring>

namespace ostrivan::core {
namespace {

// Each block zlib takes begins with its size, ahead of what zlib sees.
constexpr std::size_t SIZE_FIELD = alignof(std::max_align_t);

voidpf wiping_alloc(voidpf, uInt items, uInt size) {
    const std::size_t bytes = std::size_t{items} * size;
    auto* block = static_cast<unsigned char*>(std::malloc(SIZE_FIELD + bytes));
    if (block == nullptr) return Z_NULL;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + SIZE_FIELD;
}

void wiping_free(voidpf, voidpf address) {
    auto* block = static_cast<unsigned char*>(address) - SIZE_FIELD;
    std::size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    wipe_memory(address, bytes);
    std::free(block);
}

}  // namespace

void wipe_memory(void* bytes, std::size_t size) {
    // explicit_bzero, unlike memset, is never left out for memory about to be freed.
    if (size > 0) ::explicit_bzero(bytes, size);
}

void use_wiped_memory(z_stream& stream) {
    stream.zalloc = wiping_alloc;
    stream.zfree = wiping_free;
    stream.opaque = Z_NULL;
}

}  // namespace ostrivan::core
