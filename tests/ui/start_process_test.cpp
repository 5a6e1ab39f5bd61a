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

const char NO_FILES_TO_PROCESS[] = "No files to process. Check if folder contains valid files.";

const std::map<QString, std::pair<QString, QMessageBox::Icon>> REFUSAL_BOXES = {
    {"No Files", {"Please select files or folders to process.", QMessageBox::Warning}},
    {"No Password", {"Please enter a password.", QMessageBox::Warning}},
    {"Weak Password",
     {"Password is shorter than 8 characters. Continue anyway?", QMessageBox::Question}},
    {"Confirm Secure Deletion",
     {"Original files will be securely deleted and cannot be recovered. Continue?",
      QMessageBox::Warning}},
    {"Error", {NO_FILES_TO_PROCESS, QMessageBox::Critical}},
};

// The questions go on only on an explicit Yes: Enter answers No.
const std::map<QString, Button> DEFAULT_BUTTONS = {
    {"Weak Password", Button::No},
    {"Confirm Secure Deletion", Button::No},
};

// Pressing Enter on the box, rather than clicking one of its buttons.
constexpr Button ENTER = Button::NoButton;

struct StartCase {
    const char* name;
    bool with_selection;
    QString password;
    bool decrypt;
    bool shred;
    std::vector<Button> answers;  // one per box, in order
    QStringList titles;           // the boxes expected, in order
    bool starts;
};

const QString SEVEN_EMOJI = QString::fromUtf8("😀😁😂😃😄😅😆");  // 14 UTF-16 units

class StartProcess : public UiTest {
  protected:
    void run_case(const StartCase& c) {
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        const std::string missing = dir / "missing.txt";  // a run over it fails fast
        if (c.with_selection) {
            ASSERT_TRUE(drop_paths(*window, {missing}));
        }
        ui.password_input->setText(c.password);
        if (c.decrypt) QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        ui.shred_check->setChecked(c.shred);
        // A hidden password would be asked for again before deleting originals (tested
        // below); shown in clear, these questions stand alone.
        if (c.shred && !c.decrypt) QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
        const auto selection = ui.files_display->toPlainText();
        {
            RunWatch watch(jobs);
            ModalScript script;
            for (Button answer : c.answers) {
                answer == ENTER ? script.press_enter() : script.answer(answer);
            }
            click_start();
            EXPECT_TRUE(wait_until([&] { return script.finished(); }));
            EXPECT_EQ(watch.runs().size(), c.starts ? 1u : 0u);
            EXPECT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
            EXPECT_EQ(script.titles(), c.titles);
            for (const auto& box : script.boxes) {
                const std::string title = box.title.toStdString();
                EXPECT_EQ(box.text, REFUSAL_BOXES.at(box.title).first) << title;
                EXPECT_EQ(box.icon, REFUSAL_BOXES.at(box.title).second) << title;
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
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.txt"});
    }
};

TEST_F(StartProcess, AsksItsQuestionsAndStopsOnRefusal) {
    const std::vector<StartCase> cases = {
        {"no selection", false, "password1", false, false, {Button::Ok}, {"No Files"}, false},
        {"no selection, no password", false, "", false, false, {Button::Ok}, {"No Files"}, false},
        {"no password", true, "", false, false, {Button::Ok}, {"No Password"}, false},
        {"7 characters, No", true, "seven77", false, false, {Button::No}, {"Weak Password"}, false},
        {"7 code points in 14 UTF-16 units, No",
         true,
         SEVEN_EMOJI,
         false,
         false,
         {Button::No},
         {"Weak Password"},
         false},
        {"7 characters, Enter", true, "seven77", false, false, {ENTER}, {"Weak Password"}, false},
        {"7 characters, Yes",
         true,
         "seven77",
         false,
         false,
         {Button::Yes, Button::Ok},
         {"Weak Password", "Error"},
         true},
        {"8 characters are not asked about",
         true,
         "eight888",
         false,
         false,
         {Button::Ok},
         {"Error"},
         true},
        {"shred when encrypting, No",
         true,
         "eight888",
         false,
         true,
         {Button::No},
         {"Confirm Secure Deletion"},
         false},
        {"shred when decrypting, No",
         true,
         "eight888",
         true,
         true,
         {Button::No},
         {"Confirm Secure Deletion"},
         false},
        {"shred, Enter",
         true,
         "eight888",
         false,
         true,
         {ENTER},
         {"Confirm Secure Deletion"},
         false},
        {"weak Yes, then shred No",
         true,
         "short",
         false,
         true,
         {Button::Yes, Button::No},
         {"Weak Password", "Confirm Secure Deletion"},
         false},
        {"shred Yes",
         true,
         "eight888",
         true,
         true,
         {Button::Yes, Button::Ok},
         {"Confirm Secure Deletion", "Error"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_case(c);
        restart();
    }
}

TEST_F(StartProcess, CompressBoxFollowsTheModeAndTheJobGetsWhatItHolds) {
    TempDir dir;
    ASSERT_TRUE(drop_paths(*window, {dir / "missing"}));
    ui.password_input->setText("password");
    click_check_box(ui.compress_check);
    ASSERT_TRUE(ui.compress_check->isChecked());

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
        type_password("password");
        QWidget* target = c.on_start_button ? static_cast<QWidget*>(ui.process_btn)
                                            : static_cast<QWidget*>(ui.password_input);
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasFocus());
        RunWatch watch(jobs, [](int, qint64) { return true; });
        ModalScript script;
        script.answer(Button::Ok);
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_EQ(watch.runs().size(), 1u);
        ASSERT_TRUE(watch.wait_held());
        // While the run goes on, Enter in the password field starts nothing.
        QTest::keyClick(ui.password_input, Qt::Key_Return);
        QTest::keyClick(ui.password_input, Qt::Key_Enter);
        EXPECT_EQ(watch.runs().size(), 1u);
        watch.open();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(script.boxes[0].title, "Success");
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
    QStringList boxes;           // the message boxes expected, in order (each answered Yes or OK)
    bool starts;
};

TEST_F(StartProcess, HiddenPasswordIsTypedAgainBeforeOriginalsAreDeleted) {
    const std::vector<ConfirmCase> cases = {
        {"same",
         false,
         false,
         "eight888",
         Again::same,
         {"Confirm Secure Deletion", "Success"},
         true},
        {"different", false, false, "eight888", Again::different, {"Confirm Password"}, false},
        {"cancel", false, false, "eight888", Again::cancel, {}, false},
        {"weak first, then again, then deletion",
         false,
         false,
         "short",
         Again::same,
         {"Weak Password", "Confirm Secure Deletion", "Success"},
         true},
        {"weak, different",
         false,
         false,
         "short",
         Again::different,
         {"Weak Password", "Confirm Password"},
         false},
        {"shown in clear is not asked again",
         false,
         true,
         "eight888",
         std::nullopt,
         {"Confirm Secure Deletion", "Success"},
         true},
        {"decrypting is not asked again",
         true,
         false,
         "eight888",
         std::nullopt,
         {"Confirm Secure Deletion", "Error"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        ui.password_input->setText(c.password);
        if (c.shown_in_clear) QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
        if (c.decrypt) QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        ui.shred_check->setChecked(true);
        RunWatch watch(jobs);
        ModalScript script;
        QStringList seen;  // every modal's title, in order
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
        if (c.again) expected.insert(before_dialog, "Confirm Password");
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(watch.runs().size(), c.starts ? 1u : 0u);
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

TEST_F(StartProcess, IntegrityBoxCannotBeUnchecked) {
    click_check_box(ui.hmac_check);
    EXPECT_TRUE(ui.hmac_check->isChecked());
    EXPECT_FALSE(ui.hmac_check->isEnabled());
}

}  // namespace
}  // namespace ostrivan::testing
