#include "ui/password/password_strength.h"

#include <QChar>

#include <string_view>

namespace ostrivan {

namespace {

/// Calls `visit` with each code point of `text`, decoded in place (no copy of the text):
/// a surrogate pair is one, a lone surrogate one of its own.
template <class Visit>
void for_each_code_point(QStringView text, Visit visit) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        visit(cp);
    }
}

}  // namespace

qsizetype code_point_count(QStringView text) {
    qsizetype count = 0;
    for_each_code_point(text, [&count](char32_t) { ++count; });
    return count;
}

int password_score(QStringView password) {
    qsizetype length = 0;
    bool lower = false, upper = false, digit = false, special = false;
    const std::string_view specials(SPECIAL_CHARACTERS);
    for_each_code_point(password, [&](char32_t cp) {
        ++length;
        lower = lower || QChar::isLower(cp);
        upper = upper || QChar::isUpper(cp);
        digit = digit || QChar::isDigit(cp);
        special = special ||
                  (cp < 0x80 && specials.find(static_cast<char>(cp)) != std::string_view::npos);
    });
    return (length >= 8) + (length >= 12) + (length >= 16) + lower + upper + digit + special;
}

QString strength_level(int score) {
    if (score <= 2) return "Weak";
    if (score <= 4) return "Medium";
    if (score <= 6) return "Strong";
    return "Very Strong";
}

QString strength_colour(int score, bool dark) {
    if (score <= 2) return dark ? "#ff6b6b" : "#c62828";
    if (score <= 4) return dark ? "#ffa726" : "#9a4f00";
    if (score <= 6) return dark ? "#66bb6a" : "#2a7030";
    return dark ? "#69f0ae" : "#1b5e20";
}

}  // namespace ostrivan
