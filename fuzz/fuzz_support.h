#pragma once
// Shared harness of the container fuzzers: runs the decryption of one container in a
// private folder and checks what may come out of it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ostrivan::fuzz {

/// The 32-byte key every fuzzing build derives (see derive_key).
std::span<const std::uint8_t> fixed_key();

/// Replaces the tag of a container-shaped input by the right one under the fixed key,
/// when the frame allows it (so mutations reach past the tag check).
std::string with_valid_tag(std::string container);

/// Writes `container` as "c.enc" into an empty private folder, decrypts it and aborts
/// unless either (a) it failed with exactly one report, a known message, the folder
/// holds nothing but the container, and an independent decoding of the container rejects
/// it too, or (b) it succeeded, and the independent decoding restores it, under the same
/// name and to the same bytes as the one restored file.
void check_decryption(const std::string& container);

}  // namespace ostrivan::fuzz
