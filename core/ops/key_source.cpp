#include "core/ops/key_source.h"

#include <algorithm>
#include <cstring>

#include "core/crypto/crypto.h"

namespace ostrivan::core {

SecureBytes encryption_key(const KeySource& keys, std::span<const std::uint8_t> password,
                           const std::string& display, std::span<std::uint8_t, SALT_SIZE> salt) {
    if (keys) {
        if (auto prepared = keys(display)) {
            std::copy(prepared->first.begin(), prepared->first.end(), salt.begin());
            return std::move(prepared->second);
        }
    }
    random_bytes(salt);
    return derive_key(password, salt);
}

SecureBytes decryption_key(const KeySource& keys, std::span<const std::uint8_t> password,
                           const std::string& display,
                           std::span<const std::uint8_t, SALT_SIZE> salt) {
    if (keys) {
        auto prepared = keys(display);
        if (prepared && std::memcmp(prepared->first.data(), salt.data(), SALT_SIZE) == 0) {
            return std::move(prepared->second);
        }
    }
    return derive_key(password, salt);
}

}  // namespace ostrivan::core
