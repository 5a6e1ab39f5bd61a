#include "ui/password_strength.h"

#include <QChar>
#include <QList>

namespace ostrivan {

int password_score(const QString& password) {
    const QList<uint> code_points = password.toUcs4();
    const auto length = code_points.size();
    bool lower = false, upper = false, digit = false, special = false;
    const QString specials = QString::fromLatin1(SPECIAL_CHARACTERS);
    for (uint cp : code_points) {
        lower = lower || QChar::isLower(cp);
        upper = upper || QChar::isUpper(cp);
        digit = digit || QChar::isDigit(cp);
        special = special || (cp < 0x80 && specials.contains(QChar(static_cast<char16_t>(cp))));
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
