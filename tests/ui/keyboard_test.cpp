// The keyboard: a mnemonic of its own on every button, option and menu entry, the
// standard shortcuts, and where the focus is from Enter until the run has ended.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <map>
#include <optional>

#include "ui/base/background.h"
#include "ui/password/clipboard_guard.h"
#include "ui/password/confirm_password_dialog.h"
#include "ui/password/keep_password_dialog.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/selection/recent_locations_dialog.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;
using Keyboard = UiTest;

/// What a control is called in failure messages.
std::string called(const QObject* object, const QString& text) {
    return object->objectName().toStdString() + " \"" + text.toStdString() + '"';
}

/// Adds the mnemonic of `text` to `taken` for `object`, failing when there is none or
/// when another one of the same scope has it already.
void take_mnemonic(std::map<QKeySequence, std::string>& taken, const QObject* object,
                   const QString& text) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    if (mnemonic.isEmpty()) {
        ADD_FAILURE() << "no mnemonic: " << called(object, text);
        return;
    }
    const auto [at, added] = taken.emplace(mnemonic, called(object, text));
    if (!added) {
        ADD_FAILURE() << mnemonic.toString().toStdString() << " twice: " << at->second << " and "
                      << called(object, text);
    }
}

/// Every button and option of `root` has a mnemonic that no other control of `root` and
/// nothing in `taken` has (a button showing a symbol, a shortcut instead), and screen
/// readers name it by its text without the mark.
void expect_own_mnemonics(QWidget& root, std::map<QKeySequence, std::string> taken = {}) {
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root)) continue;  // the menu bar's overflow, say
        if (!button->accessibleName().isEmpty()) {  // a symbol, named for screen readers
            EXPECT_FALSE(button->shortcut().isEmpty()) << called(button, button->text());
            const auto [at, added] = taken.emplace(button->shortcut(), called(button, "shortcut"));
            EXPECT_TRUE(added) << "taken by " << at->second;
            continue;
        }
        take_mnemonic(taken, button, button->text());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name),
                  QString(button->text()).replace("&&", "\x01").remove('&').replace('\x01', '&'))
            << called(button, button->text());
    }
}

TEST_F(Keyboard, EveryButtonOptionAndMenuEntryHasAMnemonicOfItsOwn) {
    // The menus' own (Alt+F, V, T) count in the window.
    std::map<QKeySequence, std::string> window_keys;
    for (QAction* menu : window->menuBar()->actions()) {
        take_mnemonic(window_keys, menu, menu->text());
        std::map<QKeySequence, std::string> entries;
        for (QAction* entry : menu->menu()->actions()) {
            if (!entry->isSeparator()) take_mnemonic(entries, entry, entry->text());
        }
    }
    {
        SCOPED_TRACE("window");
        expect_own_mnemonics(*window, window_keys);
    }
    ClipboardGuard clipboard(core::steady_milliseconds);
    PasswordGeneratorDialog generator(clipboard, window.get());
    RecentLocationsDialog recent({"/nowhere"}, *window->findChild<Background*>("background"),
                                 window.get());
    KeepPasswordDialog keep("a password", clipboard, window.get());
    ConfirmPasswordDialog confirm(window.get());
    for (QDialog* dialog : std::initializer_list<QDialog*>{&generator, &recent, &keep, &confirm}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        expect_own_mnemonics(*dialog);
    }
}

struct MnemonicCase {
    const char* name;
    Qt::Key key;
    std::function<bool(const Controls&)> done;
};

TEST_F(Keyboard, AltAndTheMnemonicReachEachKindOfControl) {
    const std::vector<MnemonicCase> cases = {
        {"the password field, through its label", Qt::Key_P,
         [](const Controls& w) { return w.password_input->hasFocus(); }},
        {"the eye button, by its shortcut", Qt::Key_H,
         [](const Controls& w) {
             return w.show_password_btn->isChecked() &&
                    w.password_input->echoMode() == QLineEdit::Normal;
         }},
        {"an option", Qt::Key_O, [](const Controls& w) { return w.shred_check->isChecked(); }},
        {"a mode", Qt::Key_D, [](const Controls& w) { return w.decrypt_radio->isChecked(); }},
    };
    for (const MnemonicCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.select_files_btn->setFocus();
        QTest::keyClick(window.get(), c.key, Qt::AltModifier);
        EXPECT_TRUE(wait_until([&] { return c.done(ui); }, 5000));
        restart();
    }
    // START, with nothing chosen: its first answer.
    ModalScript script;
    script.answer(Button::Ok);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(wait_until([&] { return script.finished(); }, 5000));
    EXPECT_EQ(script.titles(), QStringList{"No Files"});
}

TEST_F(Keyboard, CtrlOSelectsFilesWhereverTheFocusIsButNotDuringARun) {
    TempDir dir;
    write_file(dir / "a.txt", "plain");
    int asked = 0;
    chooser_answers.push_back([&](const ChooserRequest& request) {
        ++asked;
        EXPECT_EQ(request.kind, ChooserKind::files);
        EXPECT_EQ(request.caption, "Select Files");
        return QStringList{QString::fromStdString(dir / "a.txt")};
    });
    ASSERT_TRUE(ui.password_input->hasFocus());
    QTest::keyClick(ui.password_input, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown_files(ui), QStringList{"a.txt"});

    type_password(STRONG_PASSWORD.c_str());
    // START waits for the look at what was chosen.
    ASSERT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
    RunWatch watch(jobs, [](int, qint64) { return true; });
    ModalScript script;
    script.answer(Button::Ok);
    QTest::keyClick(ui.password_input, Qt::Key_Return);
    ASSERT_TRUE(watch.wait_held());
    // Select Files is closed during a run, by its button and by its key alike.
    chooser_answers.push_back([&](const ChooserRequest&) {
        ++asked;
        return QStringList();
    });
    QTest::keyClick(ui.password_input, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    watch.open();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    chooser_answers.clear();
}

/// How START is given.
enum class Start { enter_in_field, enter_after_a_question, click };

struct FocusCase {
    const char* name;
    Start start;
    QString password;
    bool fails;  // the run fails (a decryption of a plain file), else it succeeds
    QStringList focused_on_the_way = {};  // controls of the window other than the field
};

TEST_F(Keyboard, TheFocusStaysInThePasswordFieldFromEnterThroughTheRunAndComesBackAfter) {
    const std::vector<FocusCase> cases = {
        {"Enter, no question, success", Start::enter_in_field, STRONG_PASSWORD.c_str(), false},
        {"Enter, a question first", Start::enter_after_a_question, "Gz7q!pM", false},
        // The click itself puts the focus on START; the run takes it back to the field.
        {"START clicked, failure", Start::click, STRONG_PASSWORD.c_str(), true, {"process_btn"}},
        {"Enter, failure", Start::enter_in_field, STRONG_PASSWORD.c_str(), true},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        if (c.fails) QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        type_password(c.password);
        // Every widget the focus reaches until the run has begun: the password field, or
        // one inside a question's box.
        QStringList elsewhere;
        const QMetaObject::Connection follow = QObject::connect(
            qApp, &QApplication::focusChanged, window.get(), [&](QWidget*, QWidget* to) {
                if (to && to != ui.password_input && to->window() == window.get()) {
                    elsewhere << to->objectName();
                }
            });
        RunWatch watch(jobs, [](int, qint64) { return true; });
        ModalScript script;
        if (c.start == Start::enter_after_a_question) script.answer(Button::Yes);
        script.answer(Button::Ok);
        if (c.start == Start::click) {
            click_start();
        } else {
            QTest::keyClick(ui.password_input, Qt::Key_Return);
        }
        ASSERT_TRUE(watch.wait_held());
        QObject::disconnect(follow);
        EXPECT_EQ(elsewhere, c.focused_on_the_way);
        EXPECT_EQ(window->focusWidget(), ui.password_input);
        // Keys typed ahead while it runs go into the field as a password's, and change
        // nothing.
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(ui.password_input);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->state().passwordEdit);
        EXPECT_TRUE(ui.password_input->isEnabled());
        QTest::keyClicks(ui.password_input, "apple 42");
        EXPECT_EQ(ui.password_input->text(), c.password);
        watch.open();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(script.titles().last(), c.fails ? "Error" : "Success");
        // After the box, typing goes on in the field: a password kept is selected, to be
        // corrected or replaced.
        EXPECT_EQ(window->focusWidget(), ui.password_input);
        EXPECT_FALSE(ui.password_input->isReadOnly());
        EXPECT_EQ(ui.password_input->text(), c.fails ? c.password : QString());
        EXPECT_EQ(ui.password_input->selectionLength(), ui.password_input->text().size());
        QTest::keyClicks(ui.password_input, "new");
        EXPECT_EQ(ui.password_input->text(), "new");
        restart();
    }
}

/// A control that holds the focus and is then disabled by the window.
struct DisabledWithFocusCase {
    const char* name;
    std::function<QWidget*()> prepare;  // returns the control given the focus
    std::function<void()> disable;      // what the person or the run does next
    std::function<void()> finish;
};

TEST_F(Keyboard, AControlDisabledWhileItHoldsTheFocusHandsItToThePasswordField) {
    // Left to the toolkit, the focus would move on to the next control in the chain, a
    // button that a space typed in a password would press and that a screen reader names
    // while the password is typed.
    TempDir dir;
    fs::create_directories(dir / "containers");
    write_file(dir / "containers/a.enc", "OSV1 a container");
    write_file(dir / "a.txt", "plain");
    // Found again in each case: every case has a window of its own.
    QPushButton* stop = nullptr;
    const auto find_stop = [&]() -> QWidget* {
        stop = window->findChild<QPushButton*>("stop_btn");
        EXPECT_NE(stop, nullptr);
        return stop;
    };
    std::optional<RunWatch> watch;
    ModalScript script;
    QWidget* focus_under_box = nullptr;
    const std::vector<DisabledWithFocusCase> cases = {
        {"START, while the files just chosen are looked at",
         [&]() -> QWidget* { return ui.process_btn; },
         [&] {
             disk_gate->hold();
             ASSERT_TRUE(drop_paths(*window, {dir / "containers"}, false));
             ASSERT_TRUE(wait_until([&] { return disk_gate->waiting() > 0; }));
             EXPECT_FALSE(ui.process_btn->isEnabled());
         },
         [&] {
             disk_gate->open();
             EXPECT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
         }},
        // Space, pressed next, would have ticked the deletion of the originals.
        {"the compression box, when the files chosen turn out to be containers",
         [&]() -> QWidget* { return ui.compress_check; },
         [&] {
             ASSERT_TRUE(drop_paths(*window, {dir / "containers"}));
             EXPECT_TRUE(ui.decrypt_radio->isChecked());
         },
         [] {}},
        {"Stop, pressed before the run began",
         [&]() -> QWidget* {
             EXPECT_TRUE(drop_paths(*window, {dir / "a.txt"}));
             QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);  // not asked again
             click_check_box(ui.shred_check);
             disk_gate->hold();
             click_start();
             EXPECT_TRUE(wait_until([&] { return disk_gate->waiting() > 0; }));
             return find_stop();
         },
         [&] {
             QTest::keyClick(stop, Qt::Key_Space);
             EXPECT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
         },
         [&] { disk_gate->open(); }},
        {"Stop, as the run ends",
         [&]() -> QWidget* {
             EXPECT_TRUE(drop_paths(*window, {dir / "a.txt"}));
             watch.emplace(jobs, [](int, qint64) { return true; });
             script.then([&](QWidget* modal) {
                 focus_under_box = window->focusWidget();
                 QTest::keyClick(modal, Qt::Key_Return);
             });
             click_start();
             EXPECT_TRUE(watch->wait_held());
             return find_stop();
         },
         [&] {
             watch->open();
             EXPECT_TRUE(wait_until([&] { return script.finished(); }));
             // Where the focus goes back to when the outcome box closes.
             EXPECT_EQ(focus_under_box, ui.password_input);
         },
         [&] { watch.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        type_password(STRONG_PASSWORD.c_str());
        QWidget* control = c.prepare();
        ASSERT_FALSE(HasFatalFailure());
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(window->focusWidget(), control);
        QStringList elsewhere;
        const QMetaObject::Connection follow = QObject::connect(
            qApp, &QApplication::focusChanged, window.get(), [&](QWidget*, QWidget* to) {
                if (to && to != ui.password_input && to->window() == window.get()) {
                    elsewhere << to->objectName();
                }
            });
        c.disable();
        QObject::disconnect(follow);
        EXPECT_FALSE(control->isEnabled());
        EXPECT_EQ(window->focusWidget(), ui.password_input);
        EXPECT_EQ(elsewhere, QStringList{});
        c.finish();
        restart();
    }
}

}  // namespace
}  // namespace ostrivan::testing
