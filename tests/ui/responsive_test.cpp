// The window answers while it looks at the disk: the looks (what the chosen paths are, the
// mode the first ones choose, what the deletion question tells) are held at the test's
// gate, as a slow share or a folder of many files would hold them, and meanwhile the event
// loop runs, the controls answer, and what the person does (another choice, START,
// clearing, choosing the mode, Stop) is sound.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

class Responsive : public UiTest {
  protected:
    /// A folder of containers, which chooses Decrypt once looked at, and a plain file.
    void SetUp() override {
        UiTest::SetUp();
        fs::create_directories(dir / "containers");
        write_file(dir / "containers/a.enc", "OSV1 a container");
        write_file(dir / "plain.txt", "plain");
        disk_gate->hold();
    }

    /// Whether the window still answers: a timer fires, and a key typed into the password
    /// field reaches it.
    bool answers() {
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        const QString before = ui.password_input->text();
        QTest::keyClicks(ui.password_input, "k");
        const bool typed = ui.password_input->text() == before + "k";
        QTest::keyClick(ui.password_input, Qt::Key_Backspace);
        return wait_until([&] { return fired; }, 10000) && typed;
    }

    TempDir dir;
};

TEST_F(Responsive, ChoosingAFolderLeavesTheWindowAnsweringAndStartWaitsForTheMode) {
    ASSERT_TRUE(drop_paths(*window, {dir / "containers"}, false));
    ASSERT_TRUE(wait_until([&] { return disk_gate->waiting() > 0; }));
    // Named at once; what it is, and the mode, once looked at.
    EXPECT_EQ(shown_files(ui), QStringList{"containers"});
    EXPECT_EQ(ui.status_label->text(), "Looking at the chosen files...");
    EXPECT_TRUE(answers());
    EXPECT_TRUE(ui.select_files_btn->isEnabled());
    // START, or Enter in the password field, waits for the mode: nothing is asked.
    EXPECT_FALSE(ui.process_btn->isEnabled());
    {
        ModalScript no_boxes;
        QTest::keyClicks(ui.password_input, "a long enough password");
        QTest::keyClick(ui.password_input, Qt::Key_Return);
        click_start();
        QCoreApplication::processEvents();
    }
    // A second choice meanwhile joins the list, and does not choose the mode.
    ASSERT_TRUE(drop_paths(*window, {dir / "plain.txt"}, false));
    EXPECT_EQ(shown_files(ui), (QStringList{"containers", "plain.txt"}));

    disk_gate->open();
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(shown_files(ui), (QStringList{"containers/", "plain.txt"}));
    EXPECT_TRUE(ui.decrypt_radio->isChecked());  // the first choice's, a folder of containers
    EXPECT_EQ(ui.status_label->text(), "Ready");
    EXPECT_TRUE(ui.process_btn->isEnabled());
}

TEST_F(Responsive, WhatIsDoneMeanwhileOutweighsWhatTheLookFindsLater) {
    struct Case {
        const char* name;
        bool given_at_start;  // on the command line, looked up before they join; else dropped
        std::function<void(Controls&)> meanwhile;
        QString shown;  // the list once the looks are done
        bool decrypt;   // the mode then
    };
    const auto clear = [](Controls& c) { QTest::mouseClick(c.clear_btn, Qt::LeftButton); };
    const auto choose_encrypt = [](Controls& c) {
        QTest::mouseClick(c.encrypt_radio, Qt::LeftButton);
    };
    const std::vector<Case> cases = {
        {"cleared: nothing found for the old choice comes back", false, clear, "No files selected",
         false},
        {"the mode chosen by hand stands", false, choose_encrypt, "containers/", false},
        {"given at start, cleared: they do not come back", true, clear, "No files selected", false},
        {"given at start, the mode chosen by hand stands", true, choose_encrypt, "containers/",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        disk_gate->hold();
        if (c.given_at_start) {
            window->open_paths({dir / "containers"});
        } else {
            ASSERT_TRUE(drop_paths(*window, {dir / "containers"}, false));
            EXPECT_FALSE(ui.process_btn->isEnabled());  // waits for the mode
        }
        ASSERT_TRUE(wait_until([&] { return disk_gate->waiting() > 0; }));
        c.meanwhile(ui);
        // Nothing is left to wait for: START is free at once.
        EXPECT_TRUE(ui.process_btn->isEnabled());
        disk_gate->open();
        ASSERT_TRUE(settle(*window));
        ASSERT_TRUE(settle(*window));  // the paths given, then what they are
        EXPECT_EQ(ui.files_display->toPlainText(), c.shown);
        EXPECT_EQ(ui.decrypt_radio->isChecked(), c.decrypt);
        restart();
    }
}

/// How a run waiting for its deletion question ends.
enum class GivenUp { by_stop, by_no, by_closing_then_yes };

TEST_F(Responsive, TheDeletionQuestionWaitsForItsLookWithTheWindowBusyAndStopGivesUp) {
    disk_gate->open();
    for (const GivenUp way : {GivenUp::by_stop, GivenUp::by_no, GivenUp::by_closing_then_yes}) {
        SCOPED_TRACE(way == GivenUp::by_stop ? "Stop"
                     : way == GivenUp::by_no ? "No"
                                             : "closed while asked, then Yes");
        ASSERT_TRUE(drop_paths(*window, {dir / "plain.txt"}));
        QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);  // not asked again
        type_password("a long enough password");
        click_check_box(ui.shred_check);
        disk_gate->hold();
        RunWatch watch(jobs);
        ModalScript script;
        if (way == GivenUp::by_no) script.answer(Button::No);
        if (way == GivenUp::by_closing_then_yes) {
            // Closing gives the run up; a Yes that comes after must start nothing.
            script.then([&](QWidget* modal) {
                script.boxes.push_back(record_box(modal));
                EXPECT_TRUE(window->close());
                QTest::mouseClick(qobject_cast<QMessageBox*>(modal)->button(Button::Yes),
                                  Qt::LeftButton);
            });
        }
        click_start();
        ASSERT_TRUE(wait_until([&] { return disk_gate->waiting() > 0; }));
        // Busy as during a run: nothing that could change it, but Stop.
        EXPECT_EQ(ui.status_label->text(), "Looking at the files to delete...");
        EXPECT_FALSE(ui.process_btn->isEnabled());
        EXPECT_TRUE(ui.password_input->isReadOnly());  // keeps the focus, takes no key
        auto* stop_btn = window->findChild<QPushButton*>("stop_btn");
        ASSERT_NE(stop_btn, nullptr);
        EXPECT_TRUE(stop_btn->isEnabled());
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        EXPECT_TRUE(wait_until([&] { return fired; }, 10000));
        if (way == GivenUp::by_stop) QTest::mouseClick(stop_btn, Qt::LeftButton);
        disk_gate->open();
        ASSERT_TRUE(settle(*window));
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(script.titles(),
                  way == GivenUp::by_stop ? QStringList() : QStringList{"Confirm Secure Deletion"});
        EXPECT_EQ(watch.runs().size(), 0u);
        EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"containers", "plain.txt"}));
        if (way != GivenUp::by_closing_then_yes) {
            EXPECT_EQ(ui.status_label->text(), "Ready");
            EXPECT_TRUE(ui.process_btn->isEnabled());
            EXPECT_FALSE(stop_btn->isEnabled());
        }
        restart();
    }
}

}  // namespace
}  // namespace ostrivan::testing
