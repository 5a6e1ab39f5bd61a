// The password generator on its own and as the main window uses it.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "ui/password_generator_dialog.h"
#include "ui/password_strength.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

const QString UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const QString LOWER = "abcdefghijklmnopqrstuvwxyz";
const QString DIGITS = "0123456789";
const QString SPECIAL = "!@#$%^&*()-_=+[]{}|;:,.<>?";

bool only_from(const QString& text, const QString& alphabet) {
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return alphabet.contains(c); });
}

using Generator = UiTest;

QPushButton* button(QWidget& dialog, const char* name) {
    auto* found = dialog.findChild<QPushButton*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST_F(Generator, OpensWithAPasswordDrawnFromEverySet) {
    PasswordGeneratorDialog dialog(window.get());
    EXPECT_EQ(dialog.windowTitle(), "Password Generator");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.length_spin->value(), 24);
    EXPECT_EQ(dialog.length_spin->minimum(), 12);
    EXPECT_EQ(dialog.length_spin->maximum(), 64);
    EXPECT_EQ(dialog.generated_password.size(), 24);
    EXPECT_TRUE(only_from(dialog.generated_password, UPPER + LOWER + DIGITS + SPECIAL));
    EXPECT_EQ(dialog.password_display->text(), dialog.generated_password);
    EXPECT_EQ(dialog.password_display->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(dialog.password_display->isReadOnly());
}

TEST_F(Generator, DrawsFromTheCheckedSetWithTheChosenLength) {
    struct Case {
        const char* kept;
        QString alphabet;
        int length;
    };
    for (const Case& c : {Case{"use_uppercase", UPPER, 12}, Case{"use_lowercase", LOWER, 40},
                          Case{"use_digits", DIGITS, 12}, Case{"use_special", SPECIAL, 64}}) {
        SCOPED_TRACE(c.kept);
        PasswordGeneratorDialog dialog(window.get());
        dialog.length_spin->setValue(c.length);
        for (auto* box : dialog.findChildren<QCheckBox*>()) {
            if (box->objectName() != c.kept) click_check_box(box);
        }
        QTest::mouseClick(button(dialog, "generate_btn"), Qt::LeftButton);
        EXPECT_EQ(dialog.generated_password.size(), c.length);
        EXPECT_TRUE(only_from(dialog.generated_password, c.alphabet));
        EXPECT_EQ(dialog.password_display->text(), dialog.generated_password);
    }
}

TEST_F(Generator, EmptySetWarnsAndKeepsThePreviousPassword) {
    PasswordGeneratorDialog dialog(window.get());
    const QString previous = dialog.generated_password;
    for (auto* box : dialog.findChildren<QCheckBox*>()) click_check_box(box);
    ModalScript script;
    script.answer(QMessageBox::Ok);
    QTest::mouseClick(button(dialog, "generate_btn"), Qt::LeftButton);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Error");
    EXPECT_EQ(script.boxes[0].text, "Please select at least one character type.");
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialog.generated_password, previous);
    EXPECT_EQ(dialog.password_display->text(), previous);
}

struct HandOverCase {
    const char* name;
    bool accept;
    bool empty_set_first;  // uncheck all and press Generate before answering
    bool shown_in_clear;   // the field's echo mode before opening
};

TEST_F(Generator, OkHandsThePasswordToTheFieldAndCancelChangesNothing) {
    const std::vector<HandOverCase> cases = {
        {"OK, hidden field", true, false, false},
        {"OK, field in clear", true, false, true},
        {"OK after the empty-set warning", true, true, false},
        {"Cancel", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.password_input->setText("typed before");
        if (c.shown_in_clear) QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
        const auto echo = ui.password_input->echoMode();
        const QString label = ui.strength_label->text();
        QString drawn;
        ModalScript script;
        script.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<PasswordGeneratorDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            drawn = dialog->generated_password;
            if (c.empty_set_first) {
                for (auto* box : dialog->findChildren<QCheckBox*>()) box->setChecked(false);
                QTest::mouseClick(button(*dialog, "generate_btn"), Qt::LeftButton);
            }
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(
                buttons->button(c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                Qt::LeftButton);
        });
        if (c.empty_set_first) script.answer(QMessageBox::Ok);
        QTest::mouseClick(ui.generate_pwd_btn, Qt::LeftButton);
        ASSERT_TRUE(script.finished());
        ASSERT_EQ(drawn.size(), 24);
        EXPECT_EQ(ui.password_input->text(), c.accept ? drawn : "typed before");
        EXPECT_EQ(ui.password_input->echoMode(), echo);
        EXPECT_EQ(ui.strength_label->text(),
                  c.accept ? "Password Strength: " + strength_level(password_score(drawn)) : label);
        restart();
    }
}

TEST_F(Generator, CopyPutsThePasswordOnTheClipboard) {
    PasswordGeneratorDialog dialog(window.get());
    QApplication::clipboard()->clear();
    ModalScript script;
    script.answer(QMessageBox::Ok);
    QTest::mouseClick(button(dialog, "copy_btn"), Qt::LeftButton);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Copied");
    EXPECT_EQ(script.boxes[0].text, "Password copied to clipboard!");
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.generated_password);
}

}  // namespace
}  // namespace ostrivan::testing
