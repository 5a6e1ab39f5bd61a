#pragma once
// UTF-8 as file names and messages carry it, where any byte may stand.

#include <cstddef>
#include <string_view>

namespace ostrivan::core {

/// Length of the valid UTF-8 sequence that starts at `bytes[at]` (1 to 4), or 0 when
/// the byte there starts none (a stray continuation byte, a sequence cut short,
/// overlong, a surrogate or above U+10FFFF).
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);

}  // namespace ostrivan::core
