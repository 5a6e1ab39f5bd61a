#include "app/console_text.h"

#include <cerrno>
#include <cstdint>

#include "core/base/utf8.h"

namespace ostrivan {
namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_hex(std::string& out, const char* prefix, std::uint8_t value) {
    out += prefix;
    out += HEX[value >> 4];
    out += HEX[value & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        switch (byte) {
            case '\a':
                out += "\\a";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\v':
                out += "\\v";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\r':
                out += "\\r";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            append_hex(out, "\\x", byte);
            continue;
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        const std::size_t length = core::utf8_sequence_length(text, i);
        if (length == 0) {
            // A byte that is not part of valid UTF-8: a terminal in an 8-bit mode reads
            // 0x80..0x9F as the C1 controls (0x9B starts a command, like ESC [).
            if (byte <= 0x9F) {
                append_hex(out, "\\x", byte);
            } else {
                out += static_cast<char>(byte);
            }
        } else if (byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F, the same controls written in UTF-8.
            append_hex(out, "\\u00", static_cast<std::uint8_t>(text[++i]));
        } else {
            out.append(text.substr(i, length));
            i += length - 1;
        }
    }
    return out;
}

bool print_line(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

}  // namespace ostrivan
