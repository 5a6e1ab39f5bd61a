// The password generator on its own and as the main window uses it.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "ui/password/clipboard_guard.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/password/password_strength.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

// The tests' own copy of the four character sets, one per check box. They are compared one way
// only: a character drawn by the dialog but missing here fails a test, while one listed here that
// the dialog never draws goes unnoticed.
const QString UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const QString LOWER = "abcdefghijklmnopqrstuvwxyz";
const QString DIGITS = "0123456789";
const QString SPECIAL = "!@#$%^&*()-_=+[]{}|;:,.<>?";

// An empty text passes, since all_of over nothing is true, so the callers check the length as
// well.
bool only_from(const QString& text, const QString& alphabet) {
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return alphabet.contains(c); });
}

class Generator : public UiTest {
  protected:
    // Runs on the real clock, as these tests never wait for a removal. As a fixture member it
    // outlives the dialogs built on it in the test bodies.
    ClipboardGuard clipboard{core::steady_milliseconds};
};

// EXPECT rather than ASSERT, which cannot be used in a function returning a value: a missing
// button is recorded under its name and null is still returned.
QPushButton* button(QWidget& dialog, const char* name) {
    auto* found = dialog.findChild<QPushButton*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST_F(Generator, OpensWithAPasswordDrawnFromEverySet) {
    PasswordGeneratorDialog dialog(clipboard, window.get());
    EXPECT_EQ(dialog.windowTitle(), "Password Generator");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.length_spin->value(), 24);
    EXPECT_EQ(dialog.length_spin->minimum(), 12);
    EXPECT_EQ(dialog.length_spin->maximum(), 64);
    // No button has been pressed yet: the first password is drawn while the dialog is being built.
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
    // 12 and 64 are the two ends of the length range, 40 lies between them.
    for (const Case& c : {Case{"use_uppercase", UPPER, 12}, Case{"use_lowercase", LOWER, 40},
                          Case{"use_digits", DIGITS, 12}, Case{"use_special", SPECIAL, 64}}) {
        SCOPED_TRACE(c.kept);
        PasswordGeneratorDialog dialog(clipboard, window.get());
        dialog.length_spin->setValue(c.length);
        for (auto* box : dialog.findChildren<QCheckBox*>()) {
            // The boxes start checked, so a click clears each one except the set under test.
            if (box->objectName() != c.kept) click_check_box(box);
        }
        QTest::mouseClick(button(dialog, "generate_btn"), Qt::LeftButton);
        EXPECT_EQ(dialog.generated_password.size(), c.length);
        EXPECT_TRUE(only_from(dialog.generated_password, c.alphabet));
        EXPECT_EQ(dialog.password_display->text(), dialog.generated_password);
    }
}

TEST_F(Generator, EmptySetWarnsAndKeepsThePreviousPassword) {
    PasswordGeneratorDialog dialog(clipboard, window.get());
    const QString previous = dialog.generated_password;
    for (auto* box : dialog.findChildren<QCheckBox*>()) click_check_box(box);
    ModalScript script;
    // Queued before the click, because the warning opens inside it and the boxes seen are read
    // straight after, without waiting.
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
        // Read after the optional click on the eye button, so that Cancel is compared with the
        // state just before the dialog opens.
        const auto echo = ui.password_input->echoMode();
        const QString label = ui.strength_label->text();
        QString drawn;
        ModalScript script;
        script.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<PasswordGeneratorDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // Taken before the empty-set attempt below: that case then also proves that OK hands
            // over the password drawn at opening, not an empty one.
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
        // Second in the script: the warning opens from the Generate click made inside the step
        // above, while the dialog is still up.
        if (c.empty_set_first) script.answer(QMessageBox::Ok);
        QTest::mouseClick(ui.generate_pwd_btn, Qt::LeftButton);
        ASSERT_TRUE(script.finished());
        // A failed assertion inside the step leaves only the lambda. If the dialog was not the
        // expected one, drawn is still empty and the test stops here.
        ASSERT_EQ(drawn.size(), 24);
        EXPECT_EQ(ui.password_input->text(), c.accept ? drawn : "typed before");
        // A password taken from the generator shows in clear, the eye button in its
        // shown state.
        EXPECT_EQ(ui.password_input->echoMode(), c.accept ? QLineEdit::Normal : echo);
        // Checked after OK whatever the field showed before; the Cancel case starts hidden and
        // stays unchecked.
        EXPECT_EQ(ui.show_password_btn->isChecked(), c.accept || c.shown_in_clear);
        // The name is the same in both states; the checked state alone tells them apart.
        EXPECT_EQ(ui.show_password_btn->accessibleName(), "Show password");
        EXPECT_EQ(ui.strength_label->text(),
                  c.accept ? "Password Strength: " + strength_level(password_score(drawn)) : label);
        // Without a restart the first case would leave the field in clear, and the click in the
        // second would hide it instead of showing it.
        restart();
    }
}

TEST_F(Generator, LongestPasswordShowsWhole) {
    PasswordGeneratorDialog dialog(clipboard, window.get());
    dialog.length_spin->setValue(64);
    for (const char* kept : {"use_uppercase", "use_special"}) {  // wide and narrow characters
        SCOPED_TRACE(kept);
        for (auto* box : dialog.findChildren<QCheckBox*>())
            box->setChecked(box->objectName() == kept);
        dialog.show();
        QTest::mouseClick(button(dialog, "generate_btn"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QLineEdit* field = dialog.password_display;
        ASSERT_EQ(field->text().size(), 64);
        // Nothing scrolled: with the cursor at either end, both ends are in view.
        const int middle = field->height() / 2;
        // A line edit scrolls to keep its cursor in view. Were the text too wide, the cursor at 64
        // would push the start out, and the point 4 px from the left edge would give a position
        // above 0.
        for (int at : {0, 64}) {
            field->setCursorPosition(at);
            EXPECT_EQ(field->cursorPositionAt(QPoint(4, middle)), 0);
            EXPECT_EQ(field->cursorPositionAt(QPoint(field->width() - 4, middle)), 64);
        }
        // The room for 64 wide characters must not make the dialog wider than a 640 px screen.
        EXPECT_LE(dialog.width(), 640);
    }
}

// Here the guard's clock is a number the tests move by hand, so 30 seconds pass without waiting.
class Clipboard : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The clipboard belongs to the whole application, so what an earlier test left there would
        // still be in it.
        QApplication::clipboard()->clear();
    }
    /// Copies the password the dialog drew, as the user does; returns it.
    QString copy_from_generator() {
        // The dialog is gone when this returns, while the guard lives on in the fixture: the
        // removal cannot depend on the dialog staying open.
        PasswordGeneratorDialog dialog(clipboard, window.get());
        ModalScript script;
        script.answer(QMessageBox::Ok);
        QTest::mouseClick(button(dialog, "copy_btn"), Qt::LeftButton);
        EXPECT_EQ(script.titles(), QStringList{"Copied"});
        EXPECT_EQ(script.boxes.at(0).text, "Password copied to clipboard!");
        return dialog.generated_password;
    }
    // Declared before the guard, whose clock reads it, since members are initialised in order of
    // declaration.
    qint64 clock_ms = 1'000'000;
    ClipboardGuard clipboard{[this] { return clock_ms; }};
};

TEST_F(Clipboard, CopyPutsThePasswordThereMarkedAsSecret) {
    const QString password = copy_from_generator();
    EXPECT_EQ(QApplication::clipboard()->text(), password);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The hint by which KDE's clipboard manager knows to keep an entry out of its history.
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
}

TEST_F(Clipboard, PasswordIsRemovedAfter30SecondsIfStillThere) {
    struct Case {
        const char* name;
        qint64 after_ms;
        QString copied_since;  // by the user, before the time is up
        bool password_stays;
    };
    // The limit itself counts as due: at 29,999 ms the password stays, at 30,000 it goes.
    for (const Case& c : {Case{"just before", 29'999, {}, true}, Case{"at 30 s", 30'000, {}, false},
                          Case{"long after", 600'000, {}, false},
                          Case{"something else copied since", 30'000, "notes", false}}) {
        SCOPED_TRACE(c.name);
        const qint64 start = clock_ms;
        const QString password = copy_from_generator();
        if (!c.copied_since.isEmpty()) QApplication::clipboard()->setText(c.copied_since);
        clock_ms = start + c.after_ms;
        // Called directly, so the outcome depends on the clock set above and not on a timer.
        clipboard.check();
        const QString expected = !c.copied_since.isEmpty() ? c.copied_since
                                 : c.password_stays        ? password
                                                           : QString();
        EXPECT_EQ(QApplication::clipboard()->text(), expected);
        // In the last case the guard lets go as well, although it leaves "notes" in place.
        EXPECT_EQ(clipboard.holding(), c.password_stays);
        // The cases share one guard. After "just before" it still holds the password, and this
        // brings the time to 29,999 ms plus the full keeping time.
        clock_ms += CLIPBOARD_KEEP_MS;  // whatever was left is due now
        clipboard.check();
        EXPECT_FALSE(clipboard.holding());
        // The guard does not remove what the user copied, so "notes" has to be cleared here.
        QApplication::clipboard()->clear();
    }
}

}  // namespace
}  // namespace ostrivan::testing
