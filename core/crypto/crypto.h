#pragma once
// Integrity tags, the block cipher and the random source, each wrapped so that every
// OpenSSL context is owned and freed by one object. Only the library's type names are
// seen here; its interface stays in the crypto sources.

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ostrivan::core {

inline constexpr std::size_t IV_SIZE = 16;
inline constexpr std::size_t TAG_SIZE = 32;
inline constexpr std::size_t BLOCK_SIZE = 16;

using Tag = std::array<std::uint8_t, TAG_SIZE>;

/// Fills `out` from the operating system's cryptographically secure source.
/// Throws CoreError when the source fails.
void random_bytes(std::span<std::uint8_t> out);

/// HMAC-SHA256 of `data` under `key`. Throws CoreError on failure.
[[nodiscard]] Tag compute_hmac(std::span<const std::uint8_t> data,
                               std::span<const std::uint8_t> key);

/// Compares two tags in constant time.
[[nodiscard]] bool tags_equal(const Tag& a, const Tag& b);

/// The number of PKCS#7 padding bytes that end `block` (BLOCK_SIZE bytes), or 0 when
/// the padding is invalid.
[[nodiscard]] std::size_t padding_length(const std::uint8_t* block);

/// The reason text of the most recent OpenSSL error, or `fallback` when none is queued.
[[nodiscard]] std::string openssl_error_text(const char* fallback);

/// An HMAC-SHA256 computed over data fed in parts.
class HmacStream {
  public:
    explicit HmacStream(std::span<const std::uint8_t> key);
    HmacStream(HmacStream&&) noexcept = default;
    HmacStream& operator=(HmacStream&&) noexcept = default;
    void update(std::span<const std::uint8_t> data);
    [[nodiscard]] Tag final();

  private:
    struct Free {
        void operator()(EVP_MAC_CTX* ctx) const;
    };
    std::unique_ptr<EVP_MAC_CTX, Free> ctx_;
};

/// AES-256-CBC over data fed in parts. Padding is handled by the caller for
/// decryption (so the padding check is explicit) and by the cipher for encryption.
class CbcStream {
  public:
    enum class Direction { encrypt, decrypt };
    CbcStream(Direction direction, std::span<const std::uint8_t> key,
              std::span<const std::uint8_t> iv);
    CbcStream(CbcStream&&) noexcept = default;
    CbcStream& operator=(CbcStream&&) noexcept = default;

    /// Processes `in` into `out`, which must have room for in.size() + BLOCK_SIZE bytes;
    /// returns the number of bytes written.
    [[nodiscard]] std::size_t update(std::span<const std::uint8_t> in, std::uint8_t* out);
    /// Writes what remains (the padded final block when encrypting); returns its size.
    [[nodiscard]] std::size_t final(std::uint8_t* out);
    /// Starts a new stream under the same key and direction from `iv`. CBC decryption
    /// of any whole-block stretch needs only the ciphertext block before it as IV, so
    /// chunks can be decrypted independently.
    void restart(std::span<const std::uint8_t> iv);

  private:
    struct Free {
        void operator()(EVP_CIPHER_CTX* ctx) const;
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx_;
    bool encrypt_;
};

}  // namespace ostrivan::core
