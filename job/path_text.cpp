#include "job/path_text.h"

#include <cstdint>

#include "core/base/utf8.h"
#include "core/crypto/secure_bytes.h"

namespace ostrivan {

namespace {

/// True when the unit at `i` stands for a byte that is not valid UTF-8 (see the header): a
/// lone surrogate U+DC80..U+DCFF, not the low half of a pair.
bool escaped_byte(const QString& text, qsizetype i) {
    const char16_t unit = text[i].unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

/// Gives `put` each byte native_from_text makes of `text`, in order, without keeping
/// them anywhere: the escaped bytes as they are, the rest in UTF-8, and a surrogate
/// without its other half as '?' (as the toolkit's own encoder writes it).
template <typename Put>
void for_each_native_byte(const QString& text, Put put) {
    char sequence[core::UTF8_MAX_SEQUENCE];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (escaped_byte(text, i)) {
            put(static_cast<char>(unit - 0xDC00));
            continue;
        }
        char32_t code = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(unit, text[++i].unicode());
        } else if (QChar::isSurrogate(unit)) {
            put('?');
            continue;
        }
        const std::size_t length = core::encode_utf8(code, sequence);
        for (std::size_t k = 0; k < length; ++k) put(sequence[k]);
    }
    // The sequence may have held a character of a secret.
    core::wipe_bytes(sequence, sizeof sequence);
}

}  // namespace

QString text_from_native(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t run = 0;  // start of the current run of valid UTF-8
    auto flush = [&](std::size_t end) {
        text += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(end - run));
    };
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = core::utf8_sequence_length(bytes, i);
        if (n > 0) {
            i += n;
            continue;
        }
        flush(i);
        text += QChar(static_cast<char16_t>(0xDC00 + static_cast<std::uint8_t>(bytes[i])));
        run = ++i;
    }
    flush(bytes.size());
    return text;
}

std::string native_from_text(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for_each_native_byte(text, [&bytes](char byte) { bytes += byte; });
    return bytes;
}

core::SecureBytes secret_from_text(const QString& text) {
    std::size_t size = 0;
    for_each_native_byte(text, [&](char) { ++size; });
    core::SecureBytes secret(size);
    std::size_t at = 0;
    for_each_native_byte(text,
                         [&](char byte) { secret.data()[at++] = static_cast<std::uint8_t>(byte); });
    return secret;
}

}  // namespace ostrivan
