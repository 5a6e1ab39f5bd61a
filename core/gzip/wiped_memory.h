#pragma once
// Memory for a stream's plaintext on its way through zlib, overwritten with zeros before
// it is given back: the blocks read for deflating, their dictionaries and output, and
// the memory zlib takes for its own state (its window holds the last 32 KiB of the data,
// deflate's hash chains and pending output more of it).

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrivan::core {

/// Overwrites `size` bytes at `bytes` with zeros; never left out by the compiler.
void wipe_memory(void* bytes, std::size_t size);

/// An allocator whose blocks are wiped before they are freed: a vector's old buffer when
/// it grows, its buffer when it goes.
template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        wipe_memory(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

/// Bytes of a stream's plaintext (or of its compressed form), wiped when freed.
using WipedBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

/// Makes zlib take the memory of `stream` from blocks that are wiped before they are
/// freed; to be called before the stream's init.
void use_wiped_memory(z_stream& stream);

}  // namespace ostrivan::core
