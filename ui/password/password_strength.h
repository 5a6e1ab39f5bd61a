#pragma once
// The password strength score shown under the password field.

#include <QString>
#include <QStringView>

namespace ostrivan {

/// The 26 special characters counted by the score and offered by the generator.
inline constexpr char SPECIAL_CHARACTERS[] = "!@#$%^&*()-_=+[]{}|;:,.<>?";

/// One point each for: length at least 8, 12 and 16 (in code points); a lowercase
/// letter; an uppercase letter; a digit; a special character. Letters and digits
/// follow the Unicode classes, so non-ASCII ones count. Returns 0 to 7. Reads the text
/// where it is, making no copy of the password in any form.
[[nodiscard]] int password_score(QStringView password);

/// The number of code points in `text` (a lone surrogate counts as one), counted in place.
[[nodiscard]] qsizetype code_point_count(QStringView text);

/// "Weak" (0-2), "Medium" (3-4), "Strong" (5-6) or "Very Strong" (7).
[[nodiscard]] QString strength_level(int score);

/// The colour of a level on the dark or the light window: red, orange, green or a deeper
/// green, each light enough on the dark window and dark enough on the light one to read
/// at a contrast of 4.5:1 or more.
[[nodiscard]] QString strength_colour(int score, bool dark);

}  // namespace ostrivan
