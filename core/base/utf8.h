#pragma once
// UTF-8 as file names and messages carry it, where any byte may stand.

#include <cstddef>
#include <string_view>

namespace ostrivan::core {

/// Length of the valid UTF-8 sequence that starts at `bytes[at]` (1 to 4), or 0 when
/// the byte there starts none (a stray continuation byte, a sequence cut short,
/// overlong, a surrogate or above U+10FFFF).
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);

/// The most bytes one character takes in UTF-8.
inline constexpr std::size_t UTF8_MAX_SEQUENCE = 4;

/// Writes the UTF-8 sequence of `code`, a Unicode scalar value (at most U+10FFFF, no
/// surrogate), to `out`, which has room for UTF8_MAX_SEQUENCE bytes; returns its length.
[[nodiscard]] std::size_t encode_utf8(char32_t code, char* out);

}  // namespace ostrivan::core
