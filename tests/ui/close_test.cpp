// Closing the window: the theme flag is written; during a run the window asks first,
// and a stop abandons the file in hand at once (no partial output, no temporary file,
// the input untouched, files already done kept) before the window goes.

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <algorithm>

#include "core/constants.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;
using Close = UiTest;

TEST_F(Close, WritesTheThemeFlag) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        choose_theme(*window, dark);
        QSettings(ORG_NAME, APP_NAME).clear();  // as the window holds it, no longer stored
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
        QSettings stored(ORG_NAME, APP_NAME);
        ASSERT_TRUE(stored.contains("dark_mode"));
        EXPECT_EQ(stored.value("dark_mode").toBool(), dark);
        restart();
    }
}

QAction* exit_action(EncryptionApp& window) {
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* entry : menu->menu() ? menu->menu()->actions() : QList<QAction*>{}) {
            if (entry->text().remove('&') == "Exit") return entry;
        }
    }
    return nullptr;
}

/// How the window is asked to close.
enum class Via { close_button, exit, ctrl_q };  // Exit: the File menu's entry

struct CloseCase {
    const char* name;
    Via via;
    Button answer;        // to "A run is in progress. Stop it and close?"
    bool run_ends_first;  // the run ends while the question is open
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseDuringARun : public UiTest, public ::testing::WithParamInterface<CloseCase> {
  protected:
    /// Starts a run over a small file, a large one and a last one; returns with the job
    /// held in the middle of the large file, or at the start of the small one.
    void start_run(RunWatch& watch, bool hold_mid_file) {
        write_file(dir / "a.txt", "small");
        write_file(dir / "big.bin", big);
        write_file(dir / "z.txt", "last");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "big.bin", dir / "z.txt"}));
        type_password(STRONG_PASSWORD.c_str());
        click_start();
        if (hold_mid_file) {
            ASSERT_TRUE(watch.hold_mid_file());
            EXPECT_EQ(outputs_open_for_writing(dir.path()).size(), 1u) << "no output in hand";
            const auto names = list_names(dir.path());
            EXPECT_TRUE(std::find(names.begin(), names.end(), "a.txt.enc") != names.end());
        } else {
            ASSERT_TRUE(watch.wait_held());
        }
    }

    /// Asks the window to close, the way the case says.
    bool request_close(const CloseCase& c) {
        switch (c.via) {
            case Via::close_button:
                return window->close();
            case Via::exit:
                if (QAction* exit = exit_action(*window)) {
                    exit->trigger();
                } else {
                    ADD_FAILURE() << "no Exit entry";
                }
                break;
            case Via::ctrl_q:
                QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
                break;
        }
        return !window->isVisible();
    }

    TempDir dir;
    const std::string big = pattern_bytes(8u << 20, 7);  // eight chunks
};

TEST_P(CloseDuringARun, AsksAndActsOnTheAnswer) {
    const CloseCase& c = GetParam();
    RunWatch watch(jobs, RunWatch::file(c.run_ends_first ? 0 : 1));
    start_run(watch, !c.run_ends_first);
    const QPointer<CryptoWorker> job = watch.job();
    ASSERT_TRUE(job);

    ModalScript script;
    script.then([&](QWidget* modal) {
        script.boxes.push_back(record_box(modal));
        if (c.run_ends_first) {
            // The run goes to its end and its completion report arrives meanwhile.
            watch.open();
            QElapsedTimer clock;
            clock.start();
            while (job->running() && clock.elapsed() < 120000) QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(c.answer), Qt::LeftButton);
    });
    if (c.answer == Button::No) script.answer(Button::Ok);  // the outcome, once the run ends
    const bool closed_at_once = request_close(c);

    ASSERT_FALSE(script.boxes.empty());
    EXPECT_EQ(script.boxes[0].text, "A run is in progress. Stop it and close?");
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(script.boxes[0].default_button, Button::No);

    if (c.answer == Button::No) {
        EXPECT_FALSE(closed_at_once);
        EXPECT_TRUE(window->isVisible());
        watch.open();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(script.titles(), (QStringList{"Run in Progress", "Success"}));
        EXPECT_EQ(script.boxes[1].text, "Successfully processed 3/3 files");
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(list_names(dir.path()),
                  (std::vector<std::string>{"a.txt", "a.txt.enc", "big.bin", "big.bin.enc", "z.txt",
                                            "z.txt.enc"}));
        return;
    }
    if (c.run_ends_first) {
        EXPECT_TRUE(closed_at_once);  // nothing left to stop
        EXPECT_EQ(list_names(dir.path()).size(), 6u);
    } else {
        // The job is still held in the middle of the large file: the window waits for it
        // to let go of the file, then closes.
        EXPECT_FALSE(closed_at_once);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(ui.status_label->text(), "Stopping before closing...");
        watch.open();
        ASSERT_TRUE(wait_until([&] { return !window->isVisible(); }));
        ASSERT_TRUE(wait_until([&] { return !job; }));
        // Done stays done; the large file's partial output is gone and it is untouched;
        // the last file was never begun.
        EXPECT_EQ(list_names(dir.path()),
                  (std::vector<std::string>{"a.txt", "a.txt.enc", "big.bin", "z.txt"}));
        EXPECT_TRUE(read_file(dir / "big.bin") == big);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(script.titles(), QStringList{"Run in Progress"});  // no outcome box
    EXPECT_TRUE(QSettings(ORG_NAME, APP_NAME).contains("dark_mode"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseDuringARun,
    ::testing::Values(CloseCase{"NoKeepsTheRun", Via::close_button, Button::No, false},
                      CloseCase{"YesStopsMidFile", Via::close_button, Button::Yes, false},
                      CloseCase{"ExitNo", Via::exit, Button::No, false},
                      CloseCase{"ExitYesStopsMidFile", Via::exit, Button::Yes, false},
                      CloseCase{"CtrlQNo", Via::ctrl_q, Button::No, false},
                      CloseCase{"CtrlQYesStopsMidFile", Via::ctrl_q, Button::Yes, false},
                      CloseCase{"RunEndsWhileAskingThenNo", Via::close_button, Button::No, true},
                      CloseCase{"RunEndsWhileAskingThenYes", Via::close_button, Button::Yes, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Close, RightAfterTheJobEndedShowsNoBoxOverTheClosedWindow) {
    TempDir dir;
    write_file(dir / "a.txt", "small");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
    QTest::keyClicks(ui.password_input, STRONG_PASSWORD.c_str());
    RunWatch watch(jobs);
    ModalScript no_boxes;
    click_start();
    const QPointer<CryptoWorker> job = watch.job();
    ASSERT_TRUE(job);
    // The job is done, but its completion report still waits in the queue when the
    // user closes the window.
    QElapsedTimer clock;
    clock.start();
    while (job->running() && clock.elapsed() < 120000) QThread::msleep(5);
    ASSERT_FALSE(job->running());
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(wait_until([&] { return !job; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.enc"}));
}

}  // namespace
}  // namespace ostrivan::testing
