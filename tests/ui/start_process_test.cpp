// START: the questions it asks before a run, what each answer does, and the options the
// job is given.

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <map>
#include <optional>

#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

// Used as a box title and as a lookup key at once: run_case compares each box's title with it to
// decide whether the expected text comes from the case or from REFUSAL_BOXES.
const char GUESSED[] = "Easily Guessed Password";

// The text of the "Error" box that ends run_case's started cases: their whole selection is a path
// that does not exist, so the run finds nothing to work on.
const char NO_FILES_TO_PROCESS[] = "No files to process. Check if folder contains valid files.";

// Expected text and icon by box title. run_case reads it with at(), which throws for a title not
// listed, so a new kind of box needs an entry here before a case can meet it.
const std::map<QString, std::pair<QString, QMessageBox::Icon>> REFUSAL_BOXES = {
    {"No Files", {"Please select files or folders to process.", QMessageBox::Warning}},
    {"No Password", {"Please enter a password.", QMessageBox::Warning}},
    {"Weak Password",
     {"Password is shorter than 8 characters. Continue anyway?", QMessageBox::Question}},
    {GUESSED, {"", QMessageBox::Question}},  // the core's question, with the password's time
    {"Confirm Secure Deletion",
     {"Original files will be securely deleted and cannot be recovered. Continue?",
      QMessageBox::Warning}},
    {"Error", {NO_FILES_TO_PROCESS, QMessageBox::Critical}},
};

// The questions go on only on an explicit Yes: Enter answers No.
const std::map<QString, Button> DEFAULT_BUTTONS = {
    {"Weak Password", Button::No},
    {GUESSED, Button::No},
    {"Confirm Secure Deletion", Button::No},
};

// Pressing Enter on the box, rather than clicking one of its buttons.
constexpr Button ENTER = Button::NoButton;

// The core's question for the two passwords below that fall within a day.
const QString COMMON_QUESTION =
    "This password would fall to a guessing attack in under a day (among the most common "
    "passwords: guessed at once). Use it anyway?";
// Expected for the six-character password of the "short and guessed" cases. Being under 8
// characters, it meets "Weak Password" first, and this question only after a Yes.
const QString HOURS_QUESTION =
    "This password would fall to a guessing attack in under a day (about 18 hours to guess). "
    "Use it anyway?";
// Seven characters that hold for months, eight that hold longer.
const QString SHORT_BUT_HOLDS = "Gz7q!pM";
// Exactly 8 characters, the shortest length that "Weak Password" lets through, so a case using it
// meets no question about the password and shows the other boxes alone.
const QString HOLDS = "fQ2w9Lx4";

// One press of START with its answers and outcome. `answers` and `titles` run in parallel and must
// be equally long: in "7 characters, Yes", Yes goes to "Weak Password" and Ok to the "Error" box
// that follows the run.
struct StartCase {
    const char* name;
    bool with_selection;
    QString password;
    bool decrypt;
    bool shred;
    std::vector<Button> answers;  // one per box, in order
    QStringList titles;           // the boxes expected, in order
    bool starts;
    // Left empty by the cases that do not expect that question. Should the box appear there all
    // the same, both its title and its text fail to match.
    QString guessed_question = {};  // the text of "Easily Guessed Password", when asked
};

// Each of these characters lies outside the Basic Multilingual Plane and takes a surrogate pair,
// so 7 x 2 = 14 units. A length check on QString::size() would see 14, pass the limit of 8 and
// skip the question; the case using it expects the question.
const QString SEVEN_EMOJI = QString::fromUtf8("😀😁😂😃😄😅😆");  // 14 UTF-16 units

class StartProcess : public UiTest {
  protected:
    // Sets the window up from a case, queues the answers, presses START, then checks the boxes and
    // that the window and folder are as before. It only switches to decryption and to the clear
    // password, never back, so it must begin on a window in encrypt mode with the password hidden.
    void run_case(const StartCase& c) {
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        // The missing path is what gets selected, while a.txt is only a bystander. A started run
        // thus ends in the "Error" box and has no file to encrypt or delete.
        const std::string missing = dir / "missing.txt";  // a run over it fails fast
        if (c.with_selection) {
            ASSERT_TRUE(drop_paths(*window, {missing}));
        }
        // Typed where originals would be deleted: one put in whole is asked to be kept
        // (tested below).
        if (c.shred) {
            type_password(c.password);
        } else {
            // A copy of its own: the field writes over the text it is given when it goes.
            ui.password_input->setText(QString(c.password.data(), c.password.size()));
        }
        if (c.decrypt) QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        ui.shred_check->setChecked(c.shred);
        // A hidden password would be asked for again before deleting originals (tested
        // below); shown in clear, these questions stand alone.
        if (c.shred && !c.decrypt) QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
        // Taken before START, so that the same text can be demanded after a refusal as well as
        // after a failed run.
        const auto selection = ui.files_display->toPlainText();
        {
            // The watch must exist before START is pressed to count the run. The inner scope ends
            // watch and script before the final checks of the window.
            RunWatch watch(jobs);
            ModalScript script;
            // All answers are queued before the click, because a modal box can keep the click from
            // returning until it is answered. ENTER is NoButton, which stands for no real button,
            // so it can mark the key press.
            for (Button answer : c.answers) {
                answer == ENTER ? script.press_enter() : script.answer(answer);
            }
            click_start();
            // The "Error" box comes out of the run and may open after the click has returned,
            // hence the wait rather than a direct check.
            EXPECT_TRUE(wait_until([&] { return script.finished(); }));
            EXPECT_EQ(watch.runs().size(), c.starts ? 1u : 0u);
            EXPECT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
            // Comparing the whole list catches a box too many, one too few and a wrong order, for
            // instance the guessing question coming before the length question.
            EXPECT_EQ(script.titles(), c.titles);
            for (const auto& box : script.boxes) {
                const std::string title = box.title.toStdString();
                EXPECT_EQ(box.text, box.title == GUESSED ? c.guessed_question
                                                         : REFUSAL_BOXES.at(box.title).first)
                    << title;
                EXPECT_EQ(box.icon, REFUSAL_BOXES.at(box.title).second) << title;
                // Only the Yes/No questions have an entry. Boxes such as "No Files" have no
                // refusal to default to, so their default button is not checked.
                if (DEFAULT_BUTTONS.contains(box.title)) {
                    EXPECT_EQ(box.default_button, DEFAULT_BUTTONS.at(box.title)) << title;
                }
            }
        }
        for (auto* button :
             {ui.select_files_btn, ui.select_folder_btn, ui.clear_btn, ui.process_btn}) {
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        }
        EXPECT_EQ(ui.files_display->toPlainText(), selection);
        EXPECT_EQ(ui.password_input->text(), c.password);
        // Holds for refused and started cases alike: no output was made, and a.txt, which was
        // never selected, survives even where deletion was confirmed.
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.txt"});
    }
};

// The table fixes the order of the questions: selection, password present, length, guessing,
// deletion. A refusal ends the chain, so "short and guessed, No" lists one box where "Yes then No"
// lists two. Decrypting skips the guessing question but not the deletion one.
TEST_F(StartProcess, AsksItsQuestionsAndStopsOnRefusal) {
    const std::vector<StartCase> cases = {
        {"no selection", false, HOLDS, false, false, {Button::Ok}, {"No Files"}, false},
        {"no selection, no password", false, "", false, false, {Button::Ok}, {"No Files"}, false},
        {"no password", true, "", false, false, {Button::Ok}, {"No Password"}, false},
        {"7 characters, No",
         true,
         SHORT_BUT_HOLDS,
         false,
         false,
         {Button::No},
         {"Weak Password"},
         false},
        {"7 code points in 14 UTF-16 units, No",
         true,
         SEVEN_EMOJI,
         false,
         false,
         {Button::No},
         {"Weak Password"},
         false},
        {"7 characters, Enter",
         true,
         SHORT_BUT_HOLDS,
         false,
         false,
         {ENTER},
         {"Weak Password"},
         false},
        {"7 characters, Yes",
         true,
         SHORT_BUT_HOLDS,
         false,
         false,
         {Button::Yes, Button::Ok},
         {"Weak Password", "Error"},
         true},
        {"8 characters are not asked about",
         true,
         HOLDS,
         false,
         false,
         {Button::Ok},
         {"Error"},
         true},
        // "Strong" by its characters, and among the first guesses of any attack.
        {"guessed at once, No",
         true,
         "P@ssword1",
         false,
         false,
         {Button::No},
         {GUESSED},
         false,
         COMMON_QUESTION},
        {"guessed at once, Enter",
         true,
         "P@ssword1",
         false,
         false,
         {ENTER},
         {GUESSED},
         false,
         COMMON_QUESTION},
        {"guessed at once, Yes",
         true,
         "P@ssword1",
         false,
         false,
         {Button::Yes, Button::Ok},
         {GUESSED, "Error"},
         true,
         COMMON_QUESTION},
        {"guessed at once, decrypting: not asked",
         true,
         "P@ssword1",
         true,
         false,
         {Button::Ok},
         {"Error"},
         true},
        // Short, and guessed within hours: asked after the length, never instead of it.
        {"short and guessed, Yes then No",
         true,
         "kx8Bq2",
         false,
         false,
         {Button::Yes, Button::No},
         {"Weak Password", GUESSED},
         false,
         HOURS_QUESTION},
        {"short and guessed, No: the second not asked",
         true,
         "kx8Bq2",
         false,
         false,
         {Button::No},
         {"Weak Password"},
         false},
        {"short and guessed, Yes twice",
         true,
         "kx8Bq2",
         false,
         false,
         {Button::Yes, Button::Yes, Button::Ok},
         {"Weak Password", GUESSED, "Error"},
         true,
         HOURS_QUESTION},
        {"shred when encrypting, No",
         true,
         HOLDS,
         false,
         true,
         {Button::No},
         {"Confirm Secure Deletion"},
         false},
        {"shred when decrypting, No",
         true,
         HOLDS,
         true,
         true,
         {Button::No},
         {"Confirm Secure Deletion"},
         false},
        {"shred, Enter", true, HOLDS, false, true, {ENTER}, {"Confirm Secure Deletion"}, false},
        {"weak Yes, then shred No",
         true,
         SHORT_BUT_HOLDS,
         false,
         true,
         {Button::Yes, Button::No},
         {"Weak Password", "Confirm Secure Deletion"},
         false},
        {"guessed Yes, then shred No",
         true,
         "P@ssword1",
         false,
         true,
         {Button::Yes, Button::No},
         {GUESSED, "Confirm Secure Deletion"},
         false,
         COMMON_QUESTION},
        {"shred Yes",
         true,
         HOLDS,
         true,
         true,
         {Button::Yes, Button::Ok},
         {"Confirm Secure Deletion", "Error"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_case(c);
        // Needed between cases: a decrypting case leaves the decrypt mode chosen, and a shredding
        // one may leave the password shown, neither of which run_case undoes.
        restart();
    }
}

TEST_F(StartProcess, CompressBoxFollowsTheModeAndTheJobGetsWhatItHolds) {
    TempDir dir;
    ASSERT_TRUE(drop_paths(*window, {dir / "missing"}));
    ui.password_input->setText(STRONG_PASSWORD.c_str());
    // Ticked once, outside the loop, so the loop also proves that the tick outlasts each change of
    // mode, even while the box is disabled.
    click_check_box(ui.compress_check);
    ASSERT_TRUE(ui.compress_check->isChecked());

    // Decrypt comes twice to cover both directions: the box must be disabled, enabled again, then
    // disabled once more, with the tick kept throughout.
    for (bool decrypt : {true, false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        QTest::mouseClick(decrypt ? ui.decrypt_radio : ui.encrypt_radio, Qt::LeftButton);
        EXPECT_EQ(ui.compress_check->isEnabled(), !decrypt);
        EXPECT_TRUE(ui.compress_check->isChecked());

        RunWatch watch(jobs);
        ModalScript script;
        script.answer(Button::Ok);
        click_start();
        ASSERT_EQ(watch.runs().size(), 1u);
        EXPECT_EQ(watch.runs()[0].mode, decrypt ? core::Mode::decrypt : core::Mode::encrypt);
        // The run service, not the window, leaves compression out of a decryption.
        EXPECT_TRUE(watch.runs()[0].options.compress);
        EXPECT_FALSE(watch.runs()[0].options.shred_original);
        // Lets the box that ends this run be answered before the watch and script go out of scope
        // and the next turn changes the mode.
        EXPECT_TRUE(wait_until([&] { return script.finished(); }));
    }
}

struct EnterCase {
    const char* name;
    bool on_start_button;  // else in the password field
};

TEST_F(StartProcess, EnterStartsOnceAndNotAgainDuringTheRun) {
    for (const EnterCase& c : {EnterCase{"password field", false}, EnterCase{"START", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        type_password(STRONG_PASSWORD.c_str());
        QWidget* target = c.on_start_button ? static_cast<QWidget*>(ui.process_btn)
                                            : static_cast<QWidget*>(ui.password_input);
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasFocus());
        // The callback returns true whatever it is given, which holds the run until open() is
        // called. Without that, so small a file could be finished before the later Enter keys are
        // sent, and they would prove nothing.
        RunWatch watch(jobs, [](int, qint64) { return true; });
        ModalScript script;
        script.answer(Button::Ok);
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_EQ(watch.runs().size(), 1u);
        ASSERT_TRUE(watch.wait_held());
        // While the run goes on, Enter in the password field starts nothing.
        QTest::keyClick(ui.password_input, Qt::Key_Return);
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tried.
        QTest::keyClick(ui.password_input, Qt::Key_Enter);
        EXPECT_EQ(watch.runs().size(), 1u);
        watch.open();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(script.boxes[0].title, "Success");
        // The original stays beside its container because secure deletion was not ticked.
        EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.enc"}));
        restart();
    }
}

/// How the "Confirm Password" dialog is answered.
enum class Again { same, different, cancel };

struct ConfirmCase {
    const char* name;
    bool decrypt;
    bool shown_in_clear;  // the eye button pressed before START
    QString password;
    std::optional<Again> again;  // the dialog expected, and the answer
    // Leaves out the dialog itself, but not the message box about a mismatch, which bears the same
    // title "Confirm Password".
    QStringList boxes;           // the message boxes expected, in order (each answered Yes or OK)
    bool starts;
};

TEST_F(StartProcess, HiddenPasswordIsTypedAgainBeforeOriginalsAreDeleted) {
    const std::vector<ConfirmCase> cases = {
        {"same", false, false, HOLDS, Again::same, {"Confirm Secure Deletion", "Success"}, true},
        {"different", false, false, HOLDS, Again::different, {"Confirm Password"}, false},
        {"cancel", false, false, HOLDS, Again::cancel, {}, false},
        {"weak first, then again, then deletion",
         false,
         false,
         SHORT_BUT_HOLDS,
         Again::same,
         {"Weak Password", "Confirm Secure Deletion", "Success"},
         true},
        {"weak, different",
         false,
         false,
         SHORT_BUT_HOLDS,
         Again::different,
         {"Weak Password", "Confirm Password"},
         false},
        {"shown in clear is not asked again",
         false,
         true,
         HOLDS,
         std::nullopt,
         {"Confirm Secure Deletion", "Success"},
         true},
        {"decrypting is not asked again",
         true,
         false,
         HOLDS,
         std::nullopt,
         {"Confirm Secure Deletion", "Error"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        type_password(c.password);
        if (c.shown_in_clear) QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
        if (c.decrypt) QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        ui.shred_check->setChecked(true);
        RunWatch watch(jobs);
        ModalScript script;
        QStringList seen;  // every modal's title, in order
        // Answers a message box with Yes, or with Ok where there is no Yes button. The cast tells
        // the mismatch box from the dialog of the same title: if the dialog turns up where a
        // message box is due, the assertion fails.
        auto yes_or_ok = [&](QWidget* modal) {
            seen << modal->windowTitle();
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr) << modal->windowTitle().toStdString();
            EXPECT_TRUE(title_shows_whole(*box)) << box->windowTitle().toStdString();
            if (box->windowTitle() == "Confirm Password") {
                EXPECT_EQ(box->text(), "Passwords do not match");
            }
            QAbstractButton* button = box->button(QMessageBox::Yes);
            QTest::mouseClick(button ? button : box->button(QMessageBox::Ok), Qt::LeftButton);
        };
        // The number of boxes due before the dialog: 1 for the 7-character password, whose length
        // is questioned first, and 0 for the 8-character one. Counting UTF-16 units is enough, as
        // this table's passwords are plain ASCII.
        const auto before_dialog = c.password.size() < 8 ? 1 : 0;
        for (int i = 0; i < before_dialog; ++i) script.then(yes_or_ok);
        if (c.again) {
            script.then([&](QWidget* modal) {
                seen << modal->windowTitle();
                auto* field = modal->findChild<QLineEdit*>("confirm_password_input");
                ASSERT_NE(field, nullptr);
                EXPECT_EQ(field->echoMode(), QLineEdit::Password);
                EXPECT_EQ(modal->focusWidget(), field);  // where typing goes
                auto* buttons = modal->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                if (*c.again == Again::cancel) {
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                    return;
                }
                QTest::keyClicks(field, *c.again == Again::same ? c.password : c.password + "x");
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
        }
        for (qsizetype i = before_dialog; i < c.boxes.size(); ++i) script.then(yes_or_ok);
        click_start();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        ASSERT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
        QStringList expected = c.boxes;
        // Puts the dialog in its place among the boxes. For "weak, different" the list becomes
        // "Weak Password", "Confirm Password" (dialog), "Confirm Password" (mismatch box).
        if (c.again) expected.insert(before_dialog, "Confirm Password");
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(watch.runs().size(), c.starts ? 1u : 0u);
        // A started encryption leaves only the container, the original being deleted. The
        // decrypting case is in neither branch: it starts, but a.txt is no container and the run
        // ends in "Error".
        if (c.starts && !c.decrypt) {
            EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.txt.enc"});
        } else if (!c.starts) {
            EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.txt"});
        }
        if (c.again == Again::different) {
            // Straight back to the password, all of it selected: what is typed replaces it.
            EXPECT_TRUE(
                wait_until([&] { return QApplication::focusWidget() == ui.password_input; }));
            EXPECT_EQ(ui.password_input->selectedText(), c.password);
        }
        restart();
    }
}

// The folder case must reach 3: one.enc, folder/a.enc and folder/sub/b.enc, so the count goes into
// subfolders and passes over plain.txt. The files need not be real containers, since the answer is
// No and nothing is decrypted.
TEST_F(StartProcess, DecryptingWithSecureDeletionSaysTheContainersGoAndHowMany) {
    TempDir dir;
    write_file(dir / "one.enc", "a container");
    fs::create_directories(dir / "folder/sub");
    write_file(dir / "folder/a.enc", "a container");
    write_file(dir / "folder/sub/b.enc", "a container");
    write_file(dir / "folder/plain.txt", "not taken by a decryption");
    struct Case {
        const char* name;
        std::vector<std::string> chosen;
        QString said;
    };
    for (const Case& c :
         {Case{"one container",
               {"one.enc"},
               "The container is the original here: it is deleted once it is decrypted."},
          Case{"a folder counts by the containers below it",
               {"one.enc", "folder"},
               "The containers are the originals here: all 3 of them are deleted, each once "
               "it is decrypted."}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (const auto& name : c.chosen) paths.push_back(dir / name);
        ASSERT_TRUE(drop_paths(*window, paths));
        QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        ui.password_input->setText(STRONG_PASSWORD.c_str());
        ui.shred_check->setChecked(true);
        ModalScript script;
        script.answer(Button::No);
        click_start();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        ASSERT_EQ(script.titles(), QStringList{"Confirm Secure Deletion"});
        // Below the question; on a file system where overwriting reaches, nothing else.
        EXPECT_TRUE(script.boxes[0].informative.startsWith(c.said))
            << script.boxes[0].informative.toStdString();
        EXPECT_TRUE(fs::exists(dir / "one.enc"));
        restart();
    }
}

// Clicking has no effect because the box is disabled, and a disabled widget takes no mouse input;
// the tick must therefore still be there afterwards.
TEST_F(StartProcess, IntegrityBoxCannotBeUnchecked) {
    click_check_box(ui.hmac_check);
    EXPECT_TRUE(ui.hmac_check->isChecked());
    EXPECT_FALSE(ui.hmac_check->isEnabled());
}

}  // namespace
}  // namespace ostrivan::testing
