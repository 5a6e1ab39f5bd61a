#pragma once
// The user-facing texts of the core.

namespace ostrivan::core {

inline constexpr const char* AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";
inline constexpr const char* BAD_PADDING = "Unpadding failed - file may be corrupted";
inline constexpr const char* NOT_WHOLE_BLOCKS =
    "Decryption failed - ciphertext length is not a multiple of 16";

}  // namespace ostrivan::core
