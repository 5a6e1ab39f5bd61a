#pragma once
// Key derivation, integrity tags, the block cipher and the random source, each
// wrapped so that every OpenSSL context is owned and freed by one object.

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/crypto/secure_bytes.h"

namespace ostrivan::core {

inline constexpr std::size_t SALT_SIZE = 16;
inline constexpr std::size_t IV_SIZE = 16;
inline constexpr std::size_t KEY_SIZE = 32;
inline constexpr std::size_t TAG_SIZE = 32;
inline constexpr std::size_t BLOCK_SIZE = 16;
inline constexpr int PBKDF2_ITERATIONS = 100000;

using Tag = std::array<std::uint8_t, TAG_SIZE>;

/// Fills `out` from the operating system's cryptographically secure source.
/// Throws CoreError when the source fails.
void random_bytes(std::span<std::uint8_t> out);

/// PBKDF2-HMAC-SHA256 with 100000 iterations over the password bytes (UTF-8) and
/// the 16-byte salt; returns the 32-byte key. Throws CoreError on failure.
[[nodiscard]] SecureBytes derive_key(std::span<const std::uint8_t> password,
                                     std::span<const std::uint8_t> salt);

/// PBKDF2-HMAC-SHA256 with any iteration count (at least 1); returns the first 32-byte
/// block. `derive_key` is this with 100000 iterations. Throws CoreError on failure.
[[nodiscard]] SecureBytes pbkdf2_sha256(std::span<const std::uint8_t> password,
                                        std::span<const std::uint8_t> salt, int iterations);

/// HMAC-SHA256 of `data` under `key`. Throws CoreError on failure.
[[nodiscard]] Tag compute_hmac(std::span<const std::uint8_t> data,
                               std::span<const std::uint8_t> key);

/// Compares two tags in constant time.
[[nodiscard]] bool tags_equal(const Tag& a, const Tag& b);

/// An HMAC-SHA256 computed over data fed in pieces.
class HmacStream {
  public:
    explicit HmacStream(std::span<const std::uint8_t> key);
    HmacStream(HmacStream&&) noexcept = default;
    HmacStream& operator=(HmacStream&&) noexcept = default;
    void update(std::span<const std::uint8_t> data);
    [[nodiscard]] Tag final();

  private:
    struct Free {
        void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MAC_CTX, Free> ctx_;
};

/// AES-256-CBC over data fed in pieces. Padding is handled by the caller for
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
        void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx_;
    bool encrypt_;
};

}  // namespace ostrivan::core
