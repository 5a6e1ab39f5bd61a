#include "ui/password_strength.h"

#include <QChar>

#include <string_view>

namespace ostrivan {

qsizetype code_point_count(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    }
    return count;
}

int password_score(QStringView password) {
    qsizetype length = 0;
    bool lower = false, upper = false, digit = false, special = false;
    const std::string_view specials(SPECIAL_CHARACTERS);
    for (qsizetype i = 0; i < password.size(); ++i, ++length) {
        // A code point at a time, decoded in place: a surrogate pair is one, a lone
        // surrogate one of its own.
        char32_t cp = password[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < password.size() &&
            password[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(password[i], password[i + 1]);
            ++i;
        }
        lower = lower || QChar::isLower(cp);
        upper = upper || QChar::isUpper(cp);
        digit = digit || QChar::isDigit(cp);
        special = special ||
                  (cp < 0x80 && specials.find(static_cast<char>(cp)) != std::string_view::npos);
    }
    return (length >= 8) + (length >= 12) + (length >= 16) + lower + upper + digit + special;
}

QString strength_level(int score) {
    if (score <= 2) return "Weak";
    if (score <= 4) return "Medium";
    if (score <= 6) return "Strong";
    return "Very Strong";
}

QString strength_colour(int score) {
    // Each readable on both the dark and the light window background.
    if (score <= 2) return "#e53935";
    if (score <= 4) return "#fb8c00";
    if (score <= 6) return "#43a047";
    return "#1b8a3a";
}

}  // namespace ostrivan
