// A password the person did not type (drawn by the generator, pasted) is never lost
// unseen: where it came from, the question before originals are deleted under it, and
// the field and the eye after a run.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ui/password/clipboard_guard.h"
#include "ui/password/keep_password_dialog.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/password/password_origin.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

/// Takes the generator's password with OK, after copying it when `copy`.
void take_from_generator(ModalScript& script, bool copy) {
    // The step is only queued here and runs once the click in generate() has opened the dialog.
    // `copy` is captured by value because this function has returned by then.
    script.then([copy](QWidget* modal) {
        // "Copied" comes up inside the click, answered by the next step.
        if (copy) QTest::mouseClick(modal->findChild<QPushButton*>("copy_btn"), Qt::LeftButton);
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        // A fatal assertion in a lambda leaves only the lambda: the dialog would stay open and OK
        // would not be pressed.
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // Used while the first step is still inside its copy click. Without `copy` no such box comes
    // up, and an answer left over would keep finished() false in generate().
    if (copy) script.answer(Button::Ok);
}

// Gives the tests one helper for each way text can reach the password field: generator, drop,
// input method, paste. They act on the real field, so the watch sees the same events as in use.
class PasswordOriginTest : public UiTest {
  public:
    void SetUp() override {
        UiTest::SetUp();
        origin = window->findChild<PasswordOriginWatch*>("password_origin");
        ASSERT_NE(origin, nullptr);
        // What paste() inserts. It is set once per test, not per case, and a copy made in the
        // generator replaces it.
        QApplication::clipboard()->setText("pasted-Secret-77");
    }
    void TearDown() override {
        // The clipboard outlives the window, so a password left there would be visible to the next
        // test.
        QApplication::clipboard()->clear();
        UiTest::TearDown();
    }
    // The script must exist before the click, since the dialog opens and closes inside it. That is
    // also why finished() is checked straight away, without waiting.
    void generate(bool copy) {
        ModalScript script;
        take_from_generator(script, copy);
        QTest::mouseClick(ui.generate_pwd_btn, Qt::LeftButton);
        ASSERT_TRUE(script.finished());
    }
    // Sends the three events of a drag in their natural order, enter, move, drop, without a real
    // drag. The events hold only a pointer to `mime`, which therefore has to live until the last
    // one is handled.
    void drop_text(const QString& text) {
        QMimeData mime;
        mime.setText(text);
        const QPoint at = ui.password_input->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui.password_input, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui.password_input, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ui.password_input, &drop);
    }
    // The whole string arrives in one event and is one change of the field, whereas keyClicks()
    // sends a key for each character.
    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(ui.password_input, &event);
    }
    void paste() { QTest::keyClick(ui.password_input, Qt::Key_V, Qt::ControlModifier); }

    // Belongs to the window, so it dangles after restart() and has to be looked up again.
    PasswordOriginWatch* origin = nullptr;
};

struct OriginCase {
    const char* name;
    std::function<void(PasswordOriginTest&, QLineEdit* field)> steps;
    PasswordOrigin origin;
    // Left empty, the text is not compared: the generator's password cannot be known beforehand.
    QString text;  // what the field holds at the end
};

// The rule the cases pin down: a single character put in at once counts as typed ("é"), two do not
// ("ab"). Typing on after a paste does not make the password typed again; emptying the field does.
// A copied password counts as copied only while it is unchanged.
TEST_F(PasswordOriginTest, FollowsHowThePasswordCameIntoTheField) {
    using T = PasswordOriginTest;
    using F = QLineEdit*;
    // The rows that paste come before those that copy in the generator, because such a copy
    // replaces the text SetUp put on the clipboard.
    const std::vector<OriginCase> cases = {
        {"typed", [](T&, F field) { QTest::keyClicks(field, "typed here"); }, PasswordOrigin::typed,
         "typed here"},
        {"typed, corrected with Backspace and typed on",
         [](T&, F field) {
             QTest::keyClicks(field, "typex");
             // "typex" loses its x and "d on" follows, giving "typed on": removing characters does
             // not turn typed text into something else.
             QTest::keyClick(field, Qt::Key_Backspace);
             QTest::keyClicks(field, "d on");
         },
         PasswordOrigin::typed, "typed on"},
        {"typed over a selection",
         [](T&, F field) {
             QTest::keyClicks(field, "typed");
             // Selects "ype", so x leaves "txd" with the cursor after the x, and Delete then takes
             // the d: "tx".
             field->setSelection(1, 3);
             QTest::keyClick(field, Qt::Key_X);
             QTest::keyClick(field, Qt::Key_Delete);
         },
         PasswordOrigin::typed, "tx"},
        {"one character from an input method", [](T& t, F) { t.commit(QString::fromUtf8("é")); },
         PasswordOrigin::typed, QString::fromUtf8("é")},
        {"pasted with Ctrl+V", [](T& t, F) { t.paste(); }, PasswordOrigin::not_typed,
         "pasted-Secret-77"},
        // Shorter than what it replaced: the field's length alone does not tell.
        {"pasted over a longer password typed",
         [](T& t, F field) {
             // 34 characters give way to 16, so the field gets shorter although a whole password
             // was pasted.
             QTest::keyClicks(field, "a much longer password typed first");
             field->selectAll();
             t.paste();
         },
         PasswordOrigin::not_typed, "pasted-Secret-77"},
        {"pasted, then typed on",
         [](T& t, F field) {
             t.paste();
             QTest::keyClicks(field, "!");
         },
         PasswordOrigin::not_typed, "pasted-Secret-77!"},
        {"dropped", [](T& t, F) { t.drop_text("dropped-Secret"); }, PasswordOrigin::not_typed,
         "dropped-Secret"},
        {"several characters from an input method", [](T& t, F) { t.commit("ab"); },
         PasswordOrigin::not_typed, "ab"},
        {"put in whole, as assistive technology does",
         [](T&, F field) { field->setText("put-in-whole"); }, PasswordOrigin::not_typed,
         "put-in-whole"},
        {"pasted, emptied and typed anew",
         [](T& t, F field) {
             t.paste();
             field->selectAll();
             // Emptying the field is what starts the origin over; the keys after it are then
             // judged by themselves.
             QTest::keyClick(field, Qt::Key_Backspace);
             QTest::keyClicks(field, "mine");
         },
         PasswordOrigin::typed, "mine"},
        {"drawn by the generator", [](T& t, F) { t.generate(false); }, PasswordOrigin::not_typed,
         ""},
        {"drawn and copied", [](T& t, F) { t.generate(true); }, PasswordOrigin::copied, ""},
        {"drawn, copied, then changed",
         [](T& t, F field) {
             t.generate(true);
             field->setFocus();
             // The clipboard no longer holds what the field holds, so the copy stops counting as
             // one of this password.
             QTest::keyClick(field, Qt::Key_Backspace);
         },
         PasswordOrigin::not_typed, ""},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.password_input->setFocus();
        c.steps(*this, ui.password_input);
        EXPECT_EQ(origin->origin(), c.origin);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(ui.password_input->text(), c.text);
        }
        // Each case starts with a new window and an empty field, so no origin carries over from
        // the case before.
        restart();
        origin = window->findChild<PasswordOriginWatch*>("password_origin");
        ASSERT_NE(origin, nullptr);
    }
}

/// How the password came into the field before START.
enum class Came { typed, generated, generated_and_copied, pasted };

// One row of the question's conditions: how the password came, the mode, and whether the originals
// are deleted.
struct KeepCase {
    const char* name;
    Came came;
    bool decrypt;
    bool shred;
    bool asked;  // "Keep the Password" comes up (and is answered with Enter)
};

class KeepPassword : public PasswordOriginTest {};

// The question needs all of these at once: a password neither typed nor copied, encryption, and
// originals to be deleted. Each row with `asked` false changes just one of them.
TEST_F(KeepPassword, AskedBeforeOriginalsAreDeletedUnderAPasswordNotTypedAndNotCopied) {
    const std::vector<KeepCase> cases = {
        {"generated, deleting", Came::generated, false, true, true},
        {"pasted, deleting", Came::pasted, false, true, true},
        {"generated and copied", Came::generated_and_copied, false, true, false},
        {"typed", Came::typed, false, true, false},
        {"generated, originals kept", Came::generated, false, false, false},
        // The originals are the containers: the password is no longer needed.
        {"pasted, decrypting", Came::pasted, true, true, false},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        switch (c.came) {
            case Came::typed:
                type_password(STRONG_PASSWORD.c_str());
                QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);  // not asked again
                break;
            case Came::generated:
            case Came::generated_and_copied:
                // The eye is not clicked here: the generator already leaves the password shown,
                // and a click would hide it again.
                generate(c.came == Came::generated_and_copied);
                break;
            case Came::pasted:
                // Set in the row itself, since SetUp's text is another password and the generated
                // and copied row has replaced it in between.
                QApplication::clipboard()->setText(STRONG_PASSWORD.c_str());
                ui.password_input->setFocus();
                paste();
                QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);  // not asked again
                break;
        }
        // Comes after the drop, because dropping files can choose the mode by itself.
        if (c.decrypt) QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        ui.shred_check->setChecked(c.shred);
        RunWatch watch(jobs);
        ModalScript script;
        QString asked;
        if (c.asked) {
            script.then([&](QWidget* modal) {
                asked = modal->windowTitle();
                // Enter where the dialog opens, on the box that would say it is saved.
                auto* saved = modal->findChild<QCheckBox*>("password_saved_check");
                ASSERT_NE(saved, nullptr);
                EXPECT_EQ(modal->focusWidget(), saved);
                // Return does not tick a check box as Space does; it goes on to the dialog, which
                // closes without continuing.
                QTest::keyClick(saved, Qt::Key_Return);
            });
        } else {
            // Both answers leave a.txt in place, which the check below relies on for every row: No
            // stops before the run, and a run without deletion keeps the original.
            if (c.shred) script.answer(Button::No);   // "Confirm Secure Deletion"
            if (!c.shred) script.answer(Button::Ok);  // the outcome
        }
        click_start();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        // The window has to be idle again before it is replaced by restart().
        ASSERT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
        EXPECT_EQ(asked, c.asked ? "Keep the Password" : "");
        // Enter went back: nothing ran, and the original is where it was.
        if (c.asked) {
            EXPECT_EQ(watch.runs().size(), 0u);
        }
        EXPECT_TRUE(fs::exists(dir / "a.txt"));
        restart();
    }
}

TEST_F(KeepPassword, ConfirmedSavedTheRunDeletesTheOriginalsAndTheFieldIsHiddenAgain) {
    TempDir dir;
    write_file(dir / "a.txt", "plain");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
    generate(false);
    ASSERT_EQ(ui.password_input->echoMode(), QLineEdit::Normal);  // the generator shows it
    click_check_box(ui.shred_check);
    ModalScript script;
    script.then([](QWidget* modal) {
        auto* saved = modal->findChild<QCheckBox*>("password_saved_check");
        auto* go_on = modal->findChild<QPushButton*>("keep_continue_btn");
        ASSERT_NE(saved, nullptr);
        ASSERT_NE(go_on, nullptr);
        EXPECT_FALSE(go_on->isEnabled());
        // Space on the focused box ticks it as a person would, and Continue must open from that
        // alone, with nothing copied.
        QTest::keyClick(saved, Qt::Key_Space);
        EXPECT_TRUE(go_on->isEnabled());
        QTest::mouseClick(go_on, Qt::LeftButton);
    });
    // Queued in the order the boxes appear: the deletion is confirmed only after the password
    // question, and the outcome comes last.
    script.answer(Button::Yes).answer(Button::Ok);
    click_start();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    // Two titles for three steps: the box handled through then() is not in this list.
    EXPECT_EQ(script.titles(), (QStringList{"Confirm Secure Deletion", "Success"}));
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.txt.enc"});
    // The next password is typed hidden, whatever showed this one.
    EXPECT_EQ(ui.password_input->text(), "");
    // The echo mode and the eye button must go back together, or the button would show the
    // opposite of what the field does.
    EXPECT_EQ(ui.password_input->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(ui.show_password_btn->isChecked());
    EXPECT_EQ(window->findChild<PasswordOriginWatch*>("password_origin")->origin(),
              PasswordOrigin::typed);
}

TEST_F(KeepPassword, ACopiedPasswordStaysOnTheClipboardWhenTheRunClearsTheField) {
    // The field writes over its text when a run empties it; the copy on the clipboard,
    // which the person is about to paste where they keep passwords, is a string of its
    // own and stays.
    for (const bool from_keep_dialog : {false, true}) {
        SCOPED_TRACE(from_keep_dialog ? "copied in Keep the Password" : "copied in the generator");
        // Emptied in each round, so the copy from the first round cannot stand in for one the
        // second failed to make.
        QApplication::clipboard()->clear();
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        // In the first round the generator's copy means the question does not come up; in the
        // second nothing is copied until the question's own button is used.
        generate(!from_keep_dialog);
        // Built from the characters to get a buffer of its own. A plain QString copy shares its
        // data with the field's text and could be overwritten along with it, which would spoil the
        // comparison at the end.
        const QString password(ui.password_input->text().constData(),
                               ui.password_input->text().size());
        ASSERT_FALSE(password.isEmpty());
        click_check_box(ui.shred_check);
        ModalScript script;
        if (from_keep_dialog) {
            script.then([](QWidget* modal) {
                // Copying is enough to open Continue, so the box is not ticked. Unlike in the
                // generator, no answer is queued for a message after the copy.
                QTest::mouseClick(modal->findChild<QPushButton*>("keep_copy_btn"), Qt::LeftButton);
                QTest::mouseClick(modal->findChild<QPushButton*>("keep_continue_btn"),
                                  Qt::LeftButton);
            });
        }
        script.answer(Button::Yes).answer(Button::Ok);
        click_start();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(script.titles().last(), "Success");
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.txt.enc"});
        EXPECT_EQ(ui.password_input->text(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), password);
        restart();
    }
    QApplication::clipboard()->clear();
}

TEST_F(KeepPassword, ContinueOpensOnlyOnceThePasswordIsCopiedOrSaidToBeSaved) {
    // The guard reads this variable through the reference in its clock, so the test moves time by
    // hand. It is declared first in order to outlive the guard.
    qint64 now_ms = 0;
    ClipboardGuard clipboard([&now_ms] { return now_ms; });
    QApplication::clipboard()->clear();
    struct Case {
        const char* name;
        std::function<void(KeepPasswordDialog&)> act;
        bool opens;
    };
    // "copied" has to stay last: the checks after the loop read the clipboard it leaves, after its
    // dialog is gone.
    const Case cases[] = {
        {"nothing done", [](KeepPasswordDialog&) {}, false},
        {"ticked", [](KeepPasswordDialog& d) { d.findChild<QCheckBox*>()->setChecked(true); },
         true},
        {"ticked and unticked",
         [](KeepPasswordDialog& d) {
             d.findChild<QCheckBox*>()->setChecked(true);
             d.findChild<QCheckBox*>()->setChecked(false);
         },
         false},
        {"copied",
         [](KeepPasswordDialog& d) { d.findChild<QPushButton*>("keep_copy_btn")->click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so a tick does not carry over. It is never shown, as the
        // buttons' enabled state can be read without that.
        KeepPasswordDialog dialog("drawn-Secret-9", clipboard, window.get());
        c.act(dialog);
        EXPECT_EQ(dialog.findChild<QPushButton*>("keep_continue_btn")->isEnabled(), c.opens);
    }
    // The copy is marked as a secret for clipboard managers and goes after 30 s.
    EXPECT_EQ(QApplication::clipboard()->text(), "drawn-Secret-9");
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(PASSWORD_MANAGER_HINT), "secret");
    // The copy was made at 0, so its age is now exactly the limit, and it must already go at that
    // point. check() is called directly because moving this clock sets off no timer.
    now_ms += CLIPBOARD_KEEP_MS;
    clipboard.check();
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

}  // namespace
}  // namespace ostrivan::testing
