// The strength label under the password field and the draw behind the generator.

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "ui/password/password_generator_dialog.h"
#include "ui/password/password_strength.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

const QString SPECIAL = "!@#$%^&*()-_=+[]{}|;:,.<>?";

struct StrengthCase {
    QString password;
    int score;
    const char* level;
};

using Strength = UiTest;

TEST_F(Strength, ScoreLevelAndLabel) {
    const std::vector<StrengthCase> cases = {
        {"abcdefgh", 2, "Weak"},
        {"Abcdef1!Abcdef1!", 7, "Very Strong"},
        {"A", 1, "Weak"},
        {"aB3$", 4, "Medium"},
        {"abcdefghijk", 2, "Weak"},
        {"abcdefghijkl", 3, "Medium"},
        {"abcdefg", 1, "Weak"},
        {"abcdefghijklmno", 3, "Medium"},
        {"abcdefghijklmnop", 4, "Medium"},
        {"Abcdefg1", 4, "Medium"},
        {"Abcdefg1!", 5, "Strong"},
        {"Abcdefgh1!ab", 6, "Strong"},
        {"        ", 1, "Weak"},
        {"abcdefg~", 2, "Weak"},  // not one of the special characters
        {QString::fromUtf8("ÄÖÜ"), 1, "Weak"},
        {QString::fromUtf8("Ünïcödé"), 2, "Weak"},
        {QString::fromUtf8("ünïcödé٣"), 3, "Medium"},  // Arabic-Indic digit three
        {QString::fromUtf8("٠١٢٣٤٥٦٧"), 2, "Weak"},    // eight Arabic-Indic digits
        {QString::fromUtf8("ａｂｃ１"), 2, "Weak"},    // full-width letters and digit
        {QString::fromUtf8("𝐀𝐁𝐂𝐃𝐄𝐅𝐆"), 1, "Weak"},     // 7 code points, 14 UTF-16 units
        {QString::fromUtf8("𝐀𝐁𝐂𝐃𝐄𝐅𝐆𝐇"), 2, "Weak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(password_score(c.password), c.score);
        EXPECT_EQ(strength_level(c.score), c.level);
        ui.password_input->setText(c.password);
        EXPECT_EQ(ui.strength_label->text(), QString("Password Strength: ") + c.level);
    }
    ui.password_input->clear();
    EXPECT_EQ(ui.strength_label->text(), "Password Strength: None");
}

TEST_F(Strength, EachSpecialCharacterCountsAndNoOther) {
    for (QChar c : SPECIAL) EXPECT_EQ(password_score(QString("x") + c), 2) << c.toLatin1();
    for (QChar c : QString("~`'\"/\\ ")) EXPECT_EQ(password_score(QString("x") + c), 1);
}

TEST_F(Strength, LabelFollowsTyping) {
    QTest::keyClicks(ui.password_input, "Abcdefg1!");
    EXPECT_EQ(ui.strength_label->text(), "Password Strength: Strong");
    QTest::keyClick(ui.password_input, Qt::Key_Backspace);
    EXPECT_EQ(ui.strength_label->text(), "Password Strength: Medium");
    ui.password_input->selectAll();
    QTest::keyClick(ui.password_input, Qt::Key_Delete);
    EXPECT_EQ(ui.strength_label->text(), "Password Strength: None");
}

bool only_from(const QString& text, const QString& alphabet) {
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return alphabet.contains(c); });
}

TEST(DrawPassword, EveryMemberAppearsAndNothingElse) {
    const QString alphabet = "ab7";
    const QString drawn = draw_password(alphabet, 3000);
    ASSERT_EQ(drawn.size(), 3000);
    EXPECT_TRUE(only_from(drawn, alphabet));
    for (QChar c : alphabet) EXPECT_TRUE(drawn.contains(c)) << c.toLatin1();
    EXPECT_EQ(draw_password("x", 5), "xxxxx");
    EXPECT_THROW((void)draw_password("", 5), std::invalid_argument);
}

}  // namespace
}  // namespace ostrivan::testing
