#pragma once
// Lines for the console: control characters in names shown escaped, and writes whose
// failure is noticed.

#include <cstdio>
#include <string>
#include <string_view>

namespace ostrivan {

/// `text` with every control character written as an escape ("\n", "\t", "\x1b",
/// "\u009b" for a C1 control in UTF-8, "\x9b" for a byte 0x80..0x9F that is not part
/// of valid UTF-8), so that a file name cannot break a report into lines or send
/// commands to the terminal. Everything else, including other bytes that are not
/// UTF-8, backslashes and quotes, is kept as it is.
[[nodiscard]] std::string escape_controls(std::string_view text);

/// Writes `line` and a line feed to `stream` and flushes it; false when the write
/// failed (errno tells why).
[[nodiscard]] bool print_line(std::FILE* stream, std::string_view line);

}  // namespace ostrivan
