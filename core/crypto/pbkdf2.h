#pragma once
// The container's key derivation: PBKDF2-HMAC-SHA256 of the password and a salt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/crypto/secure_bytes.h"

namespace ostrivan::core {

inline constexpr std::size_t SALT_SIZE = 16;
inline constexpr std::size_t KEY_SIZE = 32;
inline constexpr int PBKDF2_ITERATIONS = 100000;

using Salt = std::array<std::uint8_t, SALT_SIZE>;

/// PBKDF2-HMAC-SHA256 with 100000 iterations over the password bytes (UTF-8) and
/// the 16-byte salt; returns the 32-byte key. Throws CoreError on failure.
[[nodiscard]] SecureBytes derive_key(std::span<const std::uint8_t> password,
                                     std::span<const std::uint8_t> salt);

/// PBKDF2-HMAC-SHA256 with any iteration count (at least 1); returns the first 32-byte
/// block. `derive_key` is this with 100000 iterations. Throws CoreError on failure.
[[nodiscard]] SecureBytes pbkdf2_sha256(std::span<const std::uint8_t> password,
                                        std::span<const std::uint8_t> salt, int iterations);

}  // namespace ostrivan::core
