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

#include <unistd.h>

#include <cerrno>
#include <functional>

#include "fault/open_fault_support.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

/// The state of the controls each time a progress report reached the window.
struct ControlsSeen {
    QStringList enabled;  // those that cannot change a run, enabled while it goes on
    // Kept apart from the names above because this button is expected to stay enabled during a
    // run.
    bool recent_enabled = false;
    bool password_read_only = false;
    bool password_focused = false;
};

class Run : public UiTest {
  protected:
    /// Clicks START with `answers` queued and waits for the outcome box, which is
    /// answered with OK. Returns the boxes in order.
    std::vector<BoxSeen> start_and_wait(std::vector<Button> answers) {
        ModalScript script;
        for (Button answer : answers) script.answer(answer);
        // The OK for the outcome comes last, so the script finishes only once the run has ended
        // and its box is answered. An answer too many in `answers` would leave the script waiting
        // and fail the check below.
        script.answer(Button::Ok);
        click_start();
        EXPECT_TRUE(wait_until([&] { return script.finished(); }));
        return script.boxes;
    }

    /// Records the state of the controls each time a progress report of a run reaches
    /// the window.
    void watch_controls() {
        // A job exists only after START, so the hook is placed on the feed that announces each
        // one; a single call covers the later runs of the same window too. With the window as the
        // context object, the inner slot runs in the window's thread, where widgets may be read.
        QObject::connect(&jobs, &JobFeed::made, window.get(), [this](CryptoWorker* job) {
            // Every event with a line but the last, which ends the run.
            QObject::connect(
                job, &CryptoWorker::run_event, window.get(), [this](const core::RunEvent& event) {
                    if (core::progress_line(event) && event.kind != core::EventKind::completed) {
                        controls.push_back(seen());
                    }
                });
        });
    }

    ControlsSeen seen() const {
        ControlsSeen state;
        for (QWidget* control : std::initializer_list<QWidget*>{
                 ui.process_btn, ui.select_files_btn, ui.select_folder_btn, ui.clear_btn,
                 ui.encrypt_radio, ui.decrypt_radio, ui.show_password_btn, ui.generate_pwd_btn,
                 ui.compress_check, ui.shred_check}) {
            // Names are collected instead of a flag, so that a failed comparison shows which
            // control was left enabled.
            if (control->isEnabled()) state.enabled << control->objectName();
        }
        state.recent_enabled = ui.recent_btn->isEnabled();
        // The password field keeps the focus, and takes no key.
        state.password_read_only =
            ui.password_input->isEnabled() && ui.password_input->isReadOnly();
        // focusWidget() tells which child holds the focus within the window even when the window
        // is not the active one, so the result does not depend on the desktop.
        state.password_focused = window->focusWidget() == ui.password_input;
        return state;
    }

    // What holds after any run, whether it succeeded or failed. It says nothing of the selection
    // or the password, which a failed run keeps.
    void expect_idle() {
        for (QWidget* control : std::initializer_list<QWidget*>{
                 ui.process_btn, ui.select_files_btn, ui.select_folder_btn, ui.clear_btn,
                 ui.encrypt_radio, ui.decrypt_radio, ui.password_input, ui.show_password_btn,
                 ui.generate_pwd_btn, ui.shred_check}) {
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        }
        EXPECT_FALSE(ui.password_input->isReadOnly());
        // Compression applies to encryption only, so this box follows the mode and is left out of
        // the list above.
        EXPECT_EQ(ui.compress_check->isEnabled(), ui.encrypt_radio->isChecked());
        EXPECT_EQ(ui.status_label->text(), "Ready");
        EXPECT_EQ(ui.progress_bar->value(), 0);
        EXPECT_EQ(ui.progress_bar->format(), "%p%");
    }

    // For runs that succeeded in full: these also clear the selection and the password.
    void expect_idle_and_cleared() {
        expect_idle();
        EXPECT_EQ(ui.files_display->toPlainText(), "No files selected");
        EXPECT_EQ(ui.password_input->text(), "");
        EXPECT_EQ(ui.strength_label->text(), "Password Strength: None");
    }

    // Stays empty unless watch_controls() was called before the run.
    std::vector<ControlsSeen> controls;
};

TEST_F(Run, EncryptsThenDecryptsAFolderThroughTheWindow) {
    TempDir dir;
    const std::string folder = dir / "data";
    fs::create_directories(folder + "/sub");
    const std::string a = pattern_bytes(300000, 1), b = pattern_bytes(70, 2);
    write_file(folder + "/a.txt", a);
    write_file(folder + "/sub/b.bin", b);

    // Called once, before the first START, so that both the encryption and the decryption are
    // recorded.
    watch_controls();
    ASSERT_TRUE(drop_paths(*window, {folder}));
    QTest::keyClicks(ui.password_input, "correct horse battery staple");
    click_check_box(ui.compress_check);
    click_check_box(ui.shred_check);
    std::vector<BoxSeen> boxes;
    {
        ModalScript script;
        // Encrypting with deletion asks for the password again, then for consent to delete, then
        // shows the outcome. The first is not recorded as a box, so two boxes are expected below.
        // start_and_wait() can queue only button answers, hence a script of its own here.
        script.type_again("correct horse battery staple").answer(Button::Yes).answer(Button::Ok);
        click_start();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        boxes = script.boxes;
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Confirm Secure Deletion");
    EXPECT_EQ(boxes[1].title, "Success");
    EXPECT_EQ(boxes[1].text, "Successfully processed 2/2 files");
    // The originals are gone and each container stands beside where its file was, so the
    // decryption below has to recreate them.
    EXPECT_EQ(list_names(folder), (std::vector<std::string>{"a.txt.enc", "sub"}));
    EXPECT_EQ(list_names(folder + "/sub"), std::vector<std::string>{"b.bin.enc"});
    expect_idle_and_cleared();

    ASSERT_TRUE(drop_paths(*window, {folder}));
    QTest::keyClicks(ui.password_input, "correct horse battery staple");
    click_check_box(ui.shred_check);
    QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
    // No second password and no deletion question are expected in this run, so the OK for the
    // outcome is the only answer queued.
    boxes = start_and_wait({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Success");
    EXPECT_EQ(boxes[0].text, "Successfully processed 2/2 files");
    EXPECT_EQ(read_file(folder + "/a.txt"), a);
    EXPECT_EQ(read_file(folder + "/sub/b.bin"), b);
    expect_idle_and_cleared();

    // Without a record the loop below would check nothing and pass.
    ASSERT_FALSE(controls.empty());
    for (const auto& seen : controls) {
        EXPECT_EQ(seen.enabled, QStringList{});
        EXPECT_TRUE(seen.recent_enabled);
        EXPECT_TRUE(seen.password_read_only);
        EXPECT_TRUE(seen.password_focused);
    }
}

TEST_F(Run, AContainerEncryptionReplacedIsCountedInTheOutcomeAndNamedInItsDetails) {
    TempDir dir;
    write_file(dir / "x.txt", "the first text");
    ASSERT_TRUE(drop_paths(*window, {dir / "x.txt"}));
    type_password("a long enough password");
    ASSERT_EQ(start_and_wait({}).back().text, "Successfully processed 1/1 files");
    // Kept to show at the end that the container on disk is a new one.
    const std::string first = read_file(dir / "x.txt.enc");

    // A new x.txt under another password: its container takes the old one's place.
    write_file(dir / "x.txt", "the second text");
    // The first success cleared the selection, so the file has to be chosen again.
    ASSERT_TRUE(drop_paths(*window, {dir / "x.txt"}));
    type_password("a different long password");
    // Only the outcome's OK is queued: replacing a container is reported afterwards and not asked
    // about beforehand.
    const BoxSeen box = start_and_wait({}).back();
    EXPECT_EQ(box.title, "Success");
    EXPECT_EQ(box.text, "Successfully processed 1/1 files");
    EXPECT_EQ(box.informative, "Replaced 1 existing file");
    EXPECT_EQ(box.details,
              QString::fromStdString("Replaced 1 existing file\n" + (dir / "x.txt.enc")));
    EXPECT_NE(read_file(dir / "x.txt.enc"), first);
}

TEST_F(Run, PathsDroppedDuringARunAreClearedByItsSuccess) {
    TempDir dir;
    write_file(dir / "a.txt", pattern_bytes(1000));
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
    QTest::keyClicks(ui.password_input, STRONG_PASSWORD.c_str());
    // True for whatever position the watch offers, so the job is held at the first one.
    RunWatch watch(jobs, [](int, qint64) { return true; });
    ModalScript script;
    script.answer(Button::Ok);
    click_start();
    ASSERT_TRUE(watch.wait_held());  // the job is at its first file
    EXPECT_FALSE(ui.process_btn->isEnabled());
    ASSERT_TRUE(drop_paths(*window, {dir / "late.txt"}));
    EXPECT_EQ(shown_files(ui), (QStringList{"a.txt", "late.txt/"}));
    ASSERT_EQ(watch.runs().size(), 1u);
    // A run takes its paths at START: the window lists two by now, but the job was given a.txt
    // alone, which is why the outcome below says 1/1.
    EXPECT_EQ(watch.runs()[0].files, QStringList{QString::fromStdString(dir / "a.txt")});
    watch.open();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(script.boxes[0].text, "Successfully processed 1/1 files");
    expect_idle_and_cleared();
    // Success clears the late path from the selection but not from the history, where it comes
    // first as the newest.
    EXPECT_EQ(stored_recent_locations().first(), QString::fromStdString(dir / "late.txt"));
}

TEST_F(Run, NothingToProcessKeepsSelectionAndPassword) {
    struct Case {
        const char* name;
        const char* file;  // the folder's only file
        const char* contents;
        bool decrypt;
    };
    // Each mode passes over the files that belong to the other one: decryption finds no container
    // in the first folder, and encryption skips the container in the second. Either way the folder
    // counts as one path that gave nothing.
    for (const Case& c :
         {Case{"decrypting a folder of plain files", "plain.txt", "not a container", true},
          Case{"encrypting a folder of containers", "a.txt.enc", "OSV1 a container", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / c.file, c.contents);
        ASSERT_TRUE(drop_paths(*window, {dir.path().string()}));
        QTest::keyClicks(ui.password_input, "a long enough password");
        // Chosen after the drop, because the drop itself picks a mode from the folder's contents,
        // which is the opposite of what each case needs.
        QTest::mouseClick(c.decrypt ? ui.decrypt_radio : ui.encrypt_radio, Qt::LeftButton);
        const auto boxes = start_and_wait({});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].text, "No files to process. Check if folder contains valid files.");
        EXPECT_EQ(boxes[0].informative, "Not found: 1 path");
        EXPECT_EQ(boxes[0].details.toStdString(),
                  "Not found: 1 path\n" + dir.path().string() + ": no files to process");
        EXPECT_EQ(shown_files(ui),
                  QStringList{QString::fromStdString(dir.path().filename()) + "/"});
        EXPECT_EQ(ui.password_input->text(), "a long enough password");
        EXPECT_EQ(ui.strength_label->text(), "Password Strength: Medium");
        // The run neither wrote nor removed a file.
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{c.file});
        expect_idle();
        // The selection, the password and the mode are all kept after the error, so the next case
        // needs a fresh window.
        restart();
    }
}

const char WRONG_PASSWORD[] =
    "Authentication failed - incorrect password or file has been tampered with";

struct FailedRunCase {
    const char* name;
    // Names in the test's folder, in the order they are dropped and shown.
    std::vector<std::string> containers;
    QString password;
    QString text;
    // Failures grouped by reason: a heading with the count, one path a line, and a blank line
    // between groups. "{D}" stands for the test's folder, known only at run time.
    QString details;
    // The password hint, expected only when all the files failed authentication. In the first case
    // short.enc fails for another reason, so there is no hint although 0 of 3 succeeded.
    QString informative;
};

TEST_F(Run, FailedFilesGiveTheErrorBoxWithEachFailureAndKeepTheInput) {
    TempDir dir;
    const std::string a = pattern_bytes(5000, 1), b = pattern_bytes(70, 2);
    write_file(dir / "a.txt", a);
    write_file(dir / "b.txt", b);
    // Two containers made through the window with the right password.
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "b.txt"}));
    QTest::keyClicks(ui.password_input, "the right password, 42");
    const auto made = start_and_wait({});
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(made[0].title, "Success");
    // With the originals gone, the a.txt and b.txt compared at the end can only come from a
    // decryption.
    fs::remove(dir / "a.txt");
    fs::remove(dir / "b.txt");
    write_file(dir / "short.enc", "too short to be a container");

    // The case with the right password comes last: it alone writes a.txt and b.txt, and their
    // contents are checked after the loop.
    const std::vector<FailedRunCase> cases = {
        {"every file fails, one of them for another reason",
         {"a.txt.enc", "b.txt.enc", "short.enc"},
         "wrong password",
         "Processed 0/3 files successfully, 3 failed",
         QString(WRONG_PASSWORD) + ": 2 files\n{D}/a.txt.enc\n{D}/b.txt.enc\n\n" +
             "File too short - not a valid encrypted file: 1 file\n{D}/short.enc",
         ""},
        {"every file fails for the password",
         {"a.txt.enc", "b.txt.enc"},
         "wrong password",
         "Processed 0/2 files successfully, 2 failed",
         QString(WRONG_PASSWORD) + ": 2 files\n{D}/a.txt.enc\n{D}/b.txt.enc",
         "Check the password: a wrong password fails every file."},
        {"one file fails",
         {"a.txt.enc", "b.txt.enc", "short.enc"},
         "the right password, 42",
         "Processed 2/3 files successfully, 1 failed",
         "File too short - not a valid encrypted file: 1 file\n{D}/short.enc",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        QStringList names;
        for (const auto& name : c.containers) {
            paths.push_back(dir / name);
            names << QString::fromStdString(name);
        }
        ASSERT_TRUE(drop_paths(*window, paths));
        type_password(c.password);
        QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        const auto boxes = start_and_wait({});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].text, c.text);
        // QString::replace() changes the string in place and the case is const, so it works on a
        // copy.
        QString details = c.details;
        EXPECT_EQ(boxes[0].details, details.replace("{D}", QString::fromStdString(dir.path())));
        EXPECT_EQ(boxes[0].informative, c.informative);
        // The user can correct the password and try again.
        EXPECT_EQ(shown_files(ui), names);
        EXPECT_EQ(ui.password_input->text(), c.password);
        EXPECT_NE(ui.strength_label->text(), "Password Strength: None");
        expect_idle();
        restart();
    }
    EXPECT_EQ(read_file(dir / "a.txt"), a);
    EXPECT_EQ(read_file(dir / "b.txt"), b);
}

TEST_F(Run, FolderTheWalkCouldNotReadGivesTheErrorBox) {
    struct Case {
        const char* name;
        // The errno with which opening the folder fails. It decides the outcome's count: for
        // EMFILE the folder counts as a failed item beside top.txt, giving 1/2 and 1 failed; for
        // EACCES it is reported but not counted, giving 1/1.
        int error;
        QString text;
        std::string details;  // after "Could not read 1 folder\n{sub}"
    };
    // Never "Successfully" in an Error box, even when every file listed succeeded.
    for (const Case& c :
         {Case{"too many open files: a failure", EMFILE,
               "Processed 1/2 files successfully, 1 failed", ": Too many open files"},
          Case{"this user may not read it", EACCES,
               "Processed 1/1 files; not everything asked for was done", ": Permission denied"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "tree/sub");
        write_file(dir / "tree/top.txt", "at the top");
        write_file(dir / "tree/sub/inner.txt", "inside");
        // Dropped before the fault is set up, so that only the work begun by START meets it.
        ASSERT_TRUE(drop_paths(*window, {dir / "tree"}));
        type_password("a long enough password");
        std::vector<BoxSeen> boxes;
        {
            // The fault must cover the whole run, so the run is started and awaited inside this
            // block; the checks on the disk come after it.
            OpenFault fault("sub", c.error);
            boxes = start_and_wait({});
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].details.toStdString(),
                  "Could not read 1 folder\n" + (dir / "tree/sub") + c.details);
        // One unreadable folder does not stop the rest: the file above it is still encrypted,
        // while the one inside is not reached.
        EXPECT_TRUE(fs::exists(dir / "tree/top.txt.enc"));
        EXPECT_FALSE(fs::exists(dir / "tree/sub/inner.txt.enc"));
        restart();
    }
}

struct UndoneCase {
    const char* name;
    std::function<void(const TempDir&)> before_start;  // after a.txt and b.txt were chosen
    // Also decides which questions come before the outcome: the password again, then the consent
    // to delete.
    bool shred;
    QString text;
    QString informative;
    QString details;  // "{D}" is the test's folder
};

// In both cases no file fails, yet the result is an error. A path gone at START leaves the total,
// so two chosen paths give 1/1; with the hard link both files are encrypted, giving 2/2, and only
// the deletion of b.txt is left undone.
TEST_F(Run, WhatWasAskedForAndDidNotHappenGivesTheErrorBoxAndKeepsTheInput) {
    const std::vector<UndoneCase> cases = {
        {"a chosen path that is gone at START",
         [](const TempDir& dir) { fs::rename(dir / "b.txt", dir / "moved.txt"); }, false,
         "Processed 1/1 files; not everything asked for was done", "Not found: 1 path",
         "Not found: 1 path\n{D}/b.txt: no such file or folder"},
        {"an input with another hard link is not securely deleted",
         [](const TempDir& dir) {
             // A second name for the same data: deleting b.txt securely would destroy what
             // other-name holds or leave it behind, so b.txt is kept and reported.
             ASSERT_EQ(::link((dir / "b.txt").c_str(), (dir / "other-name").c_str()), 0);
         },
         true, "Processed 2/2 files; not everything asked for was done",
         "Not securely deleted: 1 file",
         "Not securely deleted: 1 file\n{D}/b.txt: file has other hard links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "alpha");
        write_file(dir / "b.txt", "bravo");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "b.txt"}));
        type_password("a long enough password");
        if (c.shred) click_check_box(ui.shred_check);
        // Runs after the paths were looked at and before START, so the window has already accepted
        // b.txt when it changes.
        c.before_start(dir);
        ModalScript script;
        if (c.shred) script.type_again("a long enough password").answer(Button::Yes);
        script.answer(Button::Ok);
        click_start();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        // The outcome is the last box; with deletion, the question comes before it.
        const BoxSeen& box = script.boxes.back();
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.informative, c.informative);
        QString details = c.details;
        EXPECT_EQ(box.details, details.replace("{D}", QString::fromStdString(dir.path())));
        // The selection and the password stay: the user sees what is left to do.
        EXPECT_EQ(shown_files(ui).size(), 2);
        EXPECT_EQ(ui.password_input->text(), "a long enough password");
        expect_idle();
        restart();
    }
}

// The second file is a decoy. If the dropped path passed through text on its way to the job, \xff
// would become U+FFFD and the run would encrypt the decoy and succeed; the expected failure over
// the name shows that the original bytes arrived.
TEST_F(Run, ANameThatIsNotUtf8IsKeptAsItsBytesFromTheDropToTheRun) {
    TempDir dir;
    // A name that is not UTF-8, and the file its lossy decoding would name.
    write_file(dir / "\xff.txt", "undecodable");
    write_file(dir / "\xef\xbf\xbd.txt", "the replacement character");
    const auto before = list_names(dir.path());
    ASSERT_TRUE(drop_paths(*window, {dir / "\xff.txt"}));
    // On screen the two files look the same, so this line cannot tell which one was chosen; the
    // outcome of the run does.
    ASSERT_EQ(shown_files(ui), QStringList{QString::fromUtf8("\xef\xbf\xbd.txt")});
    // The settings file keeps text: read back, the name would lead to the other file.
    EXPECT_EQ(stored_recent_locations(), QStringList());
    type_password("a long enough password");
    const auto boxes = start_and_wait({});
    // The run reached the file dropped, whose name a container cannot store; the other
    // file was never touched.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Processed 0/1 files successfully, 1 failed");
    // Only the heading is compared, since the path after it holds the byte that has no exact form
    // as text.
    EXPECT_TRUE(boxes[0].details.startsWith("file name is not valid UTF-8: 1 file"))
        << boxes[0].details.toStdString();
    // The same names as before the run: no container was made for either file.
    EXPECT_EQ(list_names(dir.path()), before);
    EXPECT_EQ(read_file(dir / "\xef\xbf\xbd.txt"), "the replacement character");
}

}  // namespace
}  // namespace ostrivan::testing
