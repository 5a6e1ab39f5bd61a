// Whole runs through the window: encryption and decryption of real files, the state
// of the controls during and after a run, and what a failing run keeps.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

/// The state of the controls each time a progress report reached the window.
struct ControlsSeen {
    bool run_buttons_enabled = false;  // any of the four START disables
    bool recent_enabled = false;
    bool password_enabled = false;
};

class Run : public UiTest {
  protected:
    /// Clicks START with `answers` queued and waits for the outcome box, which is
    /// answered with OK. Returns the boxes in order.
    std::vector<BoxSeen> start_and_wait(std::vector<Button> answers) {
        ModalScript script;
        for (Button answer : answers) script.answer(answer);
        script.answer(Button::Ok);
        click_start();
        if (window->worker) watch(*window->worker);
        EXPECT_TRUE(wait_until([&] { return script.finished(); }, 60000));
        return script.boxes;
    }

    void watch(CryptoWorker& job) {
        QObject::connect(&job, &CryptoWorker::progress, window.get(), [this] {
            controls.push_back(
                {window->process_btn->isEnabled() || window->select_files_btn->isEnabled() ||
                     window->select_folder_btn->isEnabled() || window->clear_btn->isEnabled(),
                 window->recent_btn->isEnabled(), window->password_input->isEnabled()});
        });
    }

    void expect_idle_and_cleared() {
        for (auto* button : {window->process_btn, window->select_files_btn,
                             window->select_folder_btn, window->clear_btn}) {
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        }
        EXPECT_TRUE(window->files_to_process.isEmpty());
        EXPECT_EQ(window->files_display->toPlainText(), "No files selected");
        EXPECT_EQ(window->password_input->text(), "");
        EXPECT_EQ(window->strength_label->text(), "Password Strength: None");
        EXPECT_EQ(window->status_label->text(), "Ready");
        EXPECT_EQ(window->progress_bar->value(), 0);
    }

    std::vector<ControlsSeen> controls;
};

TEST_F(Run, EncryptsThenDecryptsAFolderThroughTheWindow) {
    TempDir dir;
    const std::string folder = dir / "data";
    fs::create_directories(folder + "/sub");
    const std::string a = pattern_bytes(300000, 1), b = pattern_bytes(70, 2);
    write_file(folder + "/a.txt", a);
    write_file(folder + "/sub/b.bin", b);

    ASSERT_TRUE(drop_paths(*window, {folder}));
    QTest::keyClicks(window->password_input, "correct horse");
    click_check_box(window->compress_check);
    click_check_box(window->shred_check);
    auto boxes = start_and_wait({Button::Yes});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Confirm Secure Deletion");
    EXPECT_EQ(boxes[1].title, "Success");
    EXPECT_EQ(boxes[1].text, "Successfully processed 2/2 files");
    EXPECT_EQ(list_names(folder), (std::vector<std::string>{"a.txt.enc", "sub"}));
    EXPECT_EQ(list_names(folder + "/sub"), std::vector<std::string>{"b.bin.enc"});
    expect_idle_and_cleared();

    ASSERT_TRUE(drop_paths(*window, {folder}));
    QTest::keyClicks(window->password_input, "correct horse");
    click_check_box(window->shred_check);
    QTest::mouseClick(window->decrypt_radio, Qt::LeftButton);
    boxes = start_and_wait({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Success");
    EXPECT_EQ(boxes[0].text, "Successfully processed 2/2 files");
    EXPECT_EQ(read_file(folder + "/a.txt"), a);
    EXPECT_EQ(read_file(folder + "/sub/b.bin"), b);
    expect_idle_and_cleared();

    ASSERT_FALSE(controls.empty());
    for (const auto& seen : controls) {
        EXPECT_FALSE(seen.run_buttons_enabled);
        EXPECT_TRUE(seen.recent_enabled);
        EXPECT_TRUE(seen.password_enabled);
    }
}

TEST_F(Run, PathsDroppedDuringARunAreClearedByItsSuccess) {
    TempDir dir;
    write_file(dir / "a.txt", pattern_bytes(1000));
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
    QTest::keyClicks(window->password_input, "password");
    ModalScript script;
    script.answer(Button::Ok);
    click_start();
    ASSERT_TRUE(drop_paths(*window, {dir / "late.txt"}));  // the job has its own copy
    EXPECT_EQ(window->files_to_process.size(), 2);
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(script.boxes[0].text, "Successfully processed 1/1 files");
    expect_idle_and_cleared();
    EXPECT_EQ(stored_recent_locations().first(), QString::fromStdString(dir / "late.txt"));
}

TEST_F(Run, FailingRunKeepsSelectionAndPassword) {
    TempDir dir;
    write_file(dir / "plain.txt", "not a container");
    ASSERT_TRUE(drop_paths(*window, {dir.path().string()}));
    QTest::keyClicks(window->password_input, "password");
    QTest::mouseClick(window->decrypt_radio, Qt::LeftButton);
    const auto boxes = start_and_wait({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, "No files to process. Check if folder contains valid files.");
    EXPECT_EQ(window->files_to_process, QStringList{QString::fromStdString(dir.path())});
    EXPECT_EQ(window->password_input->text(), "password");
    EXPECT_EQ(window->strength_label->text(), "Password Strength: Weak");
    EXPECT_EQ(window->status_label->text(), "Ready");
    EXPECT_TRUE(window->process_btn->isEnabled());
}

TEST_F(Run, SuccessWithFailedFilesStillClears) {
    TempDir dir;
    write_file(dir / "bad.enc", "too short to be a container");
    ASSERT_TRUE(drop_paths(*window, {dir / "bad.enc"}));
    QTest::keyClicks(window->password_input, "password");
    QTest::mouseClick(window->decrypt_radio, Qt::LeftButton);
    const auto boxes = start_and_wait({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Success");
    EXPECT_EQ(boxes[0].text, "Processed 0/1 files successfully, 1 failed");
    expect_idle_and_cleared();
}

TEST_F(Run, UndecodableDroppedNameIsReportedLikeAMissingPath) {
    TempDir dir;
    // A name that is not UTF-8, and the file its lossy decoding would name.
    write_file(dir / "\xff.txt", "undecodable");
    write_file(dir / "\xef\xbf\xbd.txt", "the replacement character");
    const auto before = list_names(dir.path());
    ASSERT_TRUE(drop_paths(*window, {dir / "\xff.txt"}));
    ASSERT_EQ(window->files_to_process.size(), 1);
    EXPECT_TRUE(window->files_to_process[0].contains(QChar::ReplacementCharacter));
    QTest::keyClicks(window->password_input, "password");
    const auto boxes = start_and_wait({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "No files to process. Check if folder contains valid files.");
    EXPECT_EQ(list_names(dir.path()), before);
}

}  // namespace
}  // namespace ostrivan::testing
