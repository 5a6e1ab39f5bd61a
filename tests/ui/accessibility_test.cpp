// What screen readers get: names and descriptions of the controls, and a status line
// whose accessible name follows every change.

#include <QAccessible>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QTest>

#include "ui/password/clipboard_guard.h"
#include "ui/password/hidden_text_guard.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/run/announcer.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Accessibility = UiTest;

struct NameCase {
    const char* object;
    QString name;
};

void expect_named(QWidget& parent, const NameCase& c) {
    SCOPED_TRACE(c.object);
    auto* widget = parent.findChild<QWidget*>(c.object);
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), c.name);
    EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty());
}

/// Every text the accessibility events of the password field carry, as the platform's
/// bridge would get them: the test's recorder stands where the bridge does, behind the
/// window's guard.
QStringList field_texts;
QObject* recorded_field = nullptr;

void record_field_event(QAccessibleEvent* event) {
    if (event->object() != recorded_field) return;
    switch (event->type()) {
        case QAccessible::TextInserted:
            field_texts << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
            break;
        case QAccessible::TextRemoved:
            field_texts << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
            break;
        case QAccessible::TextUpdated: {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            field_texts << updated->textRemoved() << updated->textInserted();
            break;
        }
        case QAccessible::ValueChanged:
            field_texts << static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
            break;
        default:
            break;
    }
}

/// Hands `event` to the handler of accessibility updates, as Qt's update path does while
/// assistive technology listens. (On Qt's offscreen platform none ever listens, and the
/// update path drops every event before any handler sees it.)
void deliver(QAccessibleEvent* event) {
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(handler);
    ASSERT_NE(handler, nullptr);
    handler(event);
}

/// The events a line edit sends for `text` typed, removed, put in place of `text`, and
/// its value changed.
void send_field_events(QLineEdit* field, const QString& text) {
    QAccessibleTextInsertEvent inserted(field, 0, text);
    deliver(&inserted);
    QAccessibleTextRemoveEvent removed(field, 0, text);
    deliver(&removed);
    QAccessibleTextUpdateEvent updated(field, 0, text, text + text);
    deliver(&updated);
    QAccessibleValueChangeEvent value(field, text);
    deliver(&value);
}

TEST_F(Accessibility, AHiddenPasswordIsNeverToldToAssistiveTechnology) {
    QAccessible::installUpdateHandler(&record_field_event);
    guard_hidden_text();
    recorded_field = ui.password_input;

    // Hidden: a mask character for each character, never the character itself.
    field_texts.clear();
    send_field_events(ui.password_input, "Correct");
    const QChar mask(ui.password_input->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                           nullptr, ui.password_input));
    const QString masked(7, mask);
    EXPECT_EQ(field_texts, (QStringList{masked, masked, masked, masked + masked, masked}));

    // Hidden with no echo at all: nothing.
    ui.password_input->setEchoMode(QLineEdit::NoEcho);
    field_texts.clear();
    send_field_events(ui.password_input, "Correct");
    EXPECT_EQ(field_texts, (QStringList{"", "", "", "", ""}));

    // Shown in clear, the field tells what it shows, as any text field does.
    QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
    ASSERT_EQ(ui.password_input->echoMode(), QLineEdit::Normal);
    field_texts.clear();
    send_field_events(ui.password_input, "Correct");
    EXPECT_EQ(field_texts,
              (QStringList{"Correct", "Correct", "Correct", "CorrectCorrect", "Correct"}));

    // Other objects' events pass untouched.
    QLabel label;
    recorded_field = &label;
    field_texts.clear();
    QAccessibleTextInsertEvent other(&label, 0, "label text");
    deliver(&other);
    EXPECT_EQ(field_texts, QStringList{"label text"});

    recorded_field = nullptr;
    QAccessible::installUpdateHandler(nullptr);
    guard_hidden_text();
}

/// The kinds of the accessibility events sent for the password field.
std::vector<QAccessible::Event> field_event_kinds;

void record_field_event_kind(QAccessibleEvent* event) {
    if (event->object() == recorded_field) field_event_kinds.push_back(event->type());
}

TEST_F(Accessibility, HidingOrShowingThePasswordIsToldSoTheFieldIsReadAnew) {
    // A screen reader keeps an object's role ("password text" or "text") as it read it:
    // without an event on the field when the eye is used, the first key typed into a
    // field hidden again is spoken in clear. The field's selection event is the one Qt's
    // bridge hands on, and on it screen readers read the object anew.
    QAccessible::installUpdateHandler(&record_field_event_kind);
    guard_hidden_text();
    recorded_field = ui.password_input;
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        field_event_kinds.clear();
        QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
        ASSERT_EQ(ui.password_input->echoMode() == QLineEdit::Normal, shown);
        EXPECT_EQ(
            std::count(field_event_kinds.begin(), field_event_kinds.end(), QAccessible::Selection),
            1);
    }
    recorded_field = nullptr;
    QAccessible::installUpdateHandler(nullptr);
    guard_hidden_text();
}

TEST_F(Accessibility, ControlsHaveNamesAndDescriptions) {
    for (const NameCase& c :
         {NameCase{"password_input", "Password"}, NameCase{"show_password_btn", "Show password"},
          NameCase{"files_display", "Files to process"}, NameCase{"progress_bar", "Progress"}}) {
        expect_named(*window, c);
    }
    ClipboardGuard clipboard(core::steady_milliseconds);
    PasswordGeneratorDialog generator(clipboard, window.get());
    expect_named(generator, {"length_spin", "Password length"});
    expect_named(generator, {"password_display", "Generated password"});

    ModalScript script;
    script.then([](QWidget* dialog) {
        expect_named(*dialog, {"recent_list", "Recent locations"});
        dismiss(dialog);
    });
    QTest::mouseClick(ui.recent_btn, Qt::LeftButton);
}

TEST_F(Accessibility, StatusLineIsNamedByWhatItSays) {
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(ui.status_label);
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(status->text(QAccessible::Name), "Ready");

    TempDir dir;
    write_file(dir / "a.txt", "plain");
    write_file(dir / "b.txt", "plain");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "b.txt"}));
    type_password(STRONG_PASSWORD.c_str());
    RunWatch watch(jobs, RunWatch::file(1));  // as the second file begins
    ModalScript script;
    script.answer(QMessageBox::Ok);
    click_start();
    ASSERT_TRUE(watch.wait_held());
    ASSERT_TRUE(wait_until([&] { return ui.status_label->text() == "Processing b.txt..."; }));
    EXPECT_EQ(status->text(QAccessible::Name), "Processing b.txt...");
    watch.open();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(status->text(QAccessible::Name), "Ready");
}

TEST_F(Accessibility, EyeButtonFollowsItsToggleAction) {
    // Voice control and switch access toggle the button through its accessible action,
    // which sends no click: the field must follow the button's state all the same.
    QAccessibleInterface* eye = QAccessible::queryAccessibleInterface(ui.show_password_btn);
    ASSERT_NE(eye, nullptr);
    QAccessibleActionInterface* actions = eye->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    ui.password_input->setText("secret words");
    for (bool shown : {true, false, true}) {
        SCOPED_TRACE(shown);
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(ui.show_password_btn->isChecked(), shown);
        EXPECT_EQ(eye->state().checked, shown);
        EXPECT_EQ(ui.password_input->echoMode(), shown ? QLineEdit::Normal : QLineEdit::Password);
        EXPECT_EQ(eye->text(QAccessible::Name), "Show password");
    }
    // A click and the menu-less toggle of the window's own operation agree.
    QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
    EXPECT_EQ(ui.password_input->echoMode(), QLineEdit::Password);
    ui.show_password_btn->toggle();
    EXPECT_EQ(ui.password_input->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(ui.show_password_btn->isChecked());
}

/// Records what the window announces to screen readers, after checking that its
/// announcer is what a screen reader speaks: a notification named by the message.
class SpokenLog {
  public:
    explicit SpokenLog(EncryptionApp& window) : announcer_(window.findChild<Announcer*>()) {
        if (!announcer_) {
            ADD_FAILURE() << "the window has no announcer";
            return;
        }
        QObject::connect(announcer_, &Announcer::announced, &context_, [this](const QString& text) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(announcer_);
            EXPECT_NE(iface, nullptr);
            if (!iface) return;
            EXPECT_EQ(iface->role(), QAccessible::Notification);
            EXPECT_EQ(iface->text(QAccessible::Name), text);
            EXPECT_TRUE(announcer_->isVisible());  // shown anew for each message
            announced << text;
        });
    }

    QStringList announced;

  private:
    Announcer* announcer_;
    QObject context_;
};

// 5.5 s apart: once every 5 s at most, whatever the delivery to the screen reader.
TEST_F(Accessibility, FileInHandIsSpokenAtMostEveryFiveSeconds) {
    now = 0;
    SpokenLog log(*window);
    struct Step {
        qint64 at_ms;
        core::RunEvent event;
    };
    const Step steps[] = {{0, file_started_event(0, 6, "a")},
                          {1000, file_started_event(1, 6, "b")},
                          {5499, file_started_event(2, 6, "c")},
                          {5500, file_started_event(3, 6, "d")},
                          {5600, file_failed_event(3, 6, "d", "Invalid file format")},
                          {10000, file_started_event(4, 6, "e")},
                          {11000, file_started_event(5, 6, "f")}};
    for (const Step& step : steps) {
        now = step.at_ms;
        run_controller(*window).show_progress_or_outcome(step.event);
    }
    EXPECT_EQ(log.announced,
              (QStringList{"Processing a...", "Processing d...", "Processing f..."}));
}

TEST_F(Accessibility, StrengthAndTimeToGuessAreSpokenOnlyWhileThePasswordShows) {
    SpokenLog log(*window);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(ui.password_input);
    ASSERT_NE(field, nullptr);
    const QString purpose = "The password for every file of the run";
    // Hidden: nothing is said as it changes, key by key; the field's description holds
    // both lines for a screen reader user who asks.
    QTest::keyClicks(ui.password_input, "P@ssword1");
    EXPECT_EQ(log.announced, QStringList());
    EXPECT_EQ(
        field->text(QAccessible::Description),
        purpose + ". Password Strength: Strong. Among the most common passwords: guessed at once");
    ui.password_input->clear();
    EXPECT_EQ(log.announced, QStringList());
    // Shown in clear: each change, in one message.
    QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
    QTest::keyClicks(ui.password_input, "abcdefgh");
    QTest::keyClicks(ui.password_input, "ijkl");  // 12 characters: Medium, as common as ever
    ui.password_input->setText("kx8Bq2");         // Medium as well: only the time is new
    ui.password_input->setText("aB3$xY9!kL2@mN5#pQ8&rT1*");
    EXPECT_EQ(field->text(QAccessible::Description),
              purpose + ". Password Strength: Very Strong. Centuries to guess");
    ui.password_input->clear();  // no time to say
    EXPECT_EQ(field->text(QAccessible::Description), purpose + ". Password Strength: None");
    // Decrypting, neither is said, nor in the description: the password is the
    // container's.
    QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
    ui.password_input->setText("kx8Bq2");
    EXPECT_EQ(field->text(QAccessible::Description), purpose);
    EXPECT_EQ(
        log.announced,
        (QStringList{"Password Strength: Weak. Among the most common passwords: guessed at once",
                     "Password Strength: Medium", "About 18 hours to guess",
                     "Password Strength: Very Strong. Centuries to guess",
                     "Password Strength: None"}));
    // Hidden again while encrypting: silent again.
    QTest::mouseClick(ui.encrypt_radio, Qt::LeftButton);
    QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
    ASSERT_EQ(ui.password_input->echoMode(), QLineEdit::Password);
    log.announced.clear();
    QTest::keyClicks(ui.password_input, "x!Q7");
    EXPECT_EQ(log.announced, QStringList());
}

TEST_F(Accessibility, ProgressBarDescriptionIsWhatItShows) {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(ui.progress_bar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(ui.progress_bar->text(), "");
    EXPECT_EQ(bar->text(QAccessible::Description), "No run in progress");
    now = 0;
    constexpr qint64 MB = 1000 * 1000;
    core::RunEvent sized;
    sized.kind = core::EventKind::run_sized;
    sized.count = 2;
    sized.size = 1000 * MB;
    run_controller(*window).show_progress_or_outcome(sized);
    run_controller(*window).show_progress_or_outcome(file_started_event(0, 2, "a", 0));
    run_controller(*window).show_progress_or_outcome(file_started_event(1, 2, "b", 1000 * MB));
    EXPECT_EQ(bar->text(QAccessible::Description), "50%");
    now = 1000;
    run_controller(*window).show_progress_or_outcome(bytes_done_event(1, 2, 100 * MB, 1000 * MB));
    EXPECT_EQ(ui.progress_bar->text(), "file 2 of 2 - 55% - 100 MB/s - 0:09 left");
    EXPECT_EQ(bar->text(QAccessible::Description), ui.progress_bar->text());
}

TEST_F(Accessibility, SpecialCharactersLabelShowsItsAmpersand) {
    ClipboardGuard clipboard(core::steady_milliseconds);
    PasswordGeneratorDialog generator(clipboard, window.get());
    auto* box = generator.findChild<QCheckBox*>("use_special");
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(iface, nullptr);
    // What the label shows, with mnemonic marks resolved: its mnemonic is the S, not a
    // character taken from the ampersand.
    EXPECT_EQ(iface->text(QAccessible::Name), "Special Characters (!@#$%^&*)");
    EXPECT_EQ(QKeySequence::mnemonic(box->text()), QKeySequence(Qt::ALT | Qt::Key_S));
}

}  // namespace
}  // namespace ostrivan::testing
