#pragma once
// Byte buffers for secret material (keys, password bytes) that wipe themselves.

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrivan::core {

using Bytes = std::vector<std::uint8_t>;

/// Overwrites `size` bytes at `bytes` with zeros, in a way the compiler never leaves out
/// (as it may a plain memset of memory about to be freed): for secrets in memory this
/// program does not own, such as its arguments and its environment.
inline void wipe_bytes(void* bytes, std::size_t size) {
    OPENSSL_cleanse(bytes, size);
}

/// Whether two secrets are the same bytes, in a time that depends on their lengths
/// alone, never on where they first differ.
[[nodiscard]] inline bool same_secret(std::span<const std::uint8_t> a,
                                      std::span<const std::uint8_t> b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

/// Sets up the secure heap that SecureBytes draws on, `size` bytes of memory locked
/// against swapping, in blocks of at least `min_block`; once per process. False when it
/// cannot be (the limit on locked memory is too low, say): SecureBytes then uses
/// ordinary memory, wiped all the same.
[[nodiscard]] inline bool set_up_secure_heap(std::size_t size, std::size_t min_block) {
    return CRYPTO_secure_malloc_initialized() == 1 ||
           CRYPTO_secure_malloc_init(size, min_block) != 0;
}

/// A fixed-size byte buffer whose contents are overwritten with zeros when it is
/// destroyed or moved from. It never grows, so no stale copy is left by reallocation.
///
/// The bytes live in OpenSSL's secure heap (locked in memory, left out of core dumps)
/// when the program has set one up and it has room; otherwise in ordinary memory,
/// which is wiped all the same.
class SecureBytes {
  public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size) : data_(allocate(size)), size_(size) {}
    SecureBytes(const void* bytes, std::size_t size) : SecureBytes(size) {
        if (size > 0) std::memcpy(data_, bytes, size);
    }
    explicit SecureBytes(std::string_view text) : SecureBytes(text.data(), text.size()) {}
    SecureBytes(const SecureBytes& other) : SecureBytes(other.data_, other.size_) {}
    SecureBytes& operator=(const SecureBytes& other) {
        if (this != &other) *this = SecureBytes(other);
        return *this;
    }
    SecureBytes(SecureBytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    SecureBytes& operator=(SecureBytes&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~SecureBytes() { release(); }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    std::span<std::uint8_t> span() { return {data_, size_}; }

    /// True when the bytes lie in the secure heap.
    bool locked() const { return data_ != nullptr && CRYPTO_secure_allocated(data_) == 1; }

  private:
    static std::uint8_t* allocate(std::size_t size) {
        if (size == 0) return nullptr;
        // A full secure heap is no error for us: ordinary memory serves instead, and
        // the failure must not linger in OpenSSL's error queue as a later reason text.
        ERR_set_mark();
        void* bytes = OPENSSL_secure_zalloc(size);
        ERR_pop_to_mark();
        if (bytes == nullptr) bytes = OPENSSL_zalloc(size);
        if (bytes == nullptr) throw std::bad_alloc();
        return static_cast<std::uint8_t*>(bytes);
    }
    void release() {
        // Cleanses, then frees to whichever heap the bytes came from.
        if (data_ != nullptr) OPENSSL_secure_clear_free(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace ostrivan::core
