// START: the questions it asks before a run, what each answer does, and the options the
// job is given.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <map>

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
        window->password_input->setText(c.password);
        if (c.decrypt) QTest::mouseClick(window->decrypt_radio, Qt::LeftButton);
        window->shred_check->setChecked(c.shred);
        const auto selection = window->files_to_process;
        {
            ModalScript script;
            for (Button answer : c.answers) script.answer(answer);
            click_start();
            EXPECT_EQ(bool(window->worker), c.starts);
            EXPECT_TRUE(wait_until([&] { return script.finished(); }));
            EXPECT_TRUE(wait_until([&] { return window->process_btn->isEnabled(); }));
            EXPECT_EQ(script.titles(), c.titles);
            for (const auto& box : script.boxes) {
                EXPECT_EQ(box.text, REFUSAL_BOXES.at(box.title).first) << box.title.toStdString();
                EXPECT_EQ(box.icon, REFUSAL_BOXES.at(box.title).second) << box.title.toStdString();
            }
        }
        for (auto* button : {window->select_files_btn, window->select_folder_btn, window->clear_btn,
                             window->process_btn}) {
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        }
        EXPECT_EQ(window->files_to_process, selection);
        EXPECT_EQ(window->password_input->text(), c.password);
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

TEST_F(StartProcess, CompressBoxFollowsTheModeAndTheJobGetsCompressOnlyWhenEncrypting) {
    TempDir dir;
    ASSERT_TRUE(drop_paths(*window, {dir / "missing"}));
    window->password_input->setText("password");
    click_check_box(window->compress_check);
    ASSERT_TRUE(window->compress_check->isChecked());

    for (bool decrypt : {true, false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        QTest::mouseClick(decrypt ? window->decrypt_radio : window->encrypt_radio, Qt::LeftButton);
        EXPECT_EQ(window->compress_check->isEnabled(), !decrypt);
        EXPECT_TRUE(window->compress_check->isChecked());

        ModalScript script;
        script.answer(Button::Ok);
        click_start();
        ASSERT_TRUE(window->worker);
        EXPECT_EQ(window->worker->mode(), decrypt ? JobMode::decrypt : JobMode::encrypt);
        EXPECT_EQ(window->worker->options().compress, !decrypt);
        EXPECT_FALSE(window->worker->options().shred_original);
        EXPECT_TRUE(wait_until([&] { return script.finished(); }));
    }
}

TEST_F(StartProcess, IntegrityBoxCannotBeUnchecked) {
    click_check_box(window->hmac_check);
    EXPECT_TRUE(window->hmac_check->isChecked());
    EXPECT_FALSE(window->hmac_check->isEnabled());
}

}  // namespace
}  // namespace ostrivan::testing
