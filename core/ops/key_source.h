#pragma once
// Where an operation gets its file's key: prepared ahead by whoever runs the operations
// (a batch derives the next files' keys meanwhile), else derived on the spot.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/crypto/pbkdf2.h"
#include "core/crypto/secure_bytes.h"

namespace ostrivan::core {

/// A salt and the key derived from it.
using PreparedKey = std::pair<Salt, SecureBytes>;

/// Asked once for each file, with the file's display path: the salt and key prepared for
/// it (for decryption, from the salt its container held when it was read ahead), or
/// nothing. A key is never given out twice.
using KeySource = std::function<std::optional<PreparedKey>(const std::string& display)>;

/// The salt (filled in) and key for encrypting the file shown as `display`: prepared by
/// `keys` (which may be empty) when it has one, else a fresh salt derived now.
[[nodiscard]] SecureBytes encryption_key(const KeySource& keys,
                                         std::span<const std::uint8_t> password,
                                         const std::string& display,
                                         std::span<std::uint8_t, SALT_SIZE> salt);

/// The key for the container shown as `display` whose salt, just read, is `salt`:
/// prepared by `keys` (which may be empty) when one was derived from that very salt, else
/// derived now.
[[nodiscard]] SecureBytes decryption_key(const KeySource& keys,
                                         std::span<const std::uint8_t> password,
                                         const std::string& display,
                                         std::span<const std::uint8_t, SALT_SIZE> salt);

}  // namespace ostrivan::core
