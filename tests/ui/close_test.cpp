// Closing the window: the theme flag is written, and a run in progress finishes the
// file in hand (no partial output, no temporary file) before the window goes.

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QThread>

#include "core/constants.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Close = UiTest;

TEST_F(Close, WritesTheThemeFlag) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QSettings(ORG_NAME, APP_NAME).clear();
        window->dark_mode = dark;  // as the window holds it, not yet stored
        ASSERT_FALSE(QSettings(ORG_NAME, APP_NAME).contains("dark_mode"));
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
        QSettings stored(ORG_NAME, APP_NAME);
        ASSERT_TRUE(stored.contains("dark_mode"));
        EXPECT_EQ(stored.value("dark_mode").toBool(), dark);
        restart();
    }
}

TEST_F(Close, DuringARunAbandonsTheFileInHandThenCloses) {
    TempDir dir;
    const std::string big = dir / "big.bin";
    write_file(big, pattern_bytes(32u << 20, 7));
    write_file(dir / "next.txt", "never reached");
    ASSERT_TRUE(drop_paths(*window, {big, dir / "next.txt"}));
    QTest::keyClicks(window->password_input, "password");
    ModalScript no_boxes;  // the outcome box is not shown to a closing window
    click_start();
    ASSERT_TRUE(
        wait_until([&] { return window->status_label->text() == "Processing big.bin..."; }));

    EXPECT_FALSE(window->close());  // deferred while the file is in hand
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->status_label->text(), "Stopping before closing...");
    ASSERT_TRUE(wait_until([&] { return !window->isVisible(); }, 120000));
    EXPECT_FALSE(window->worker && window->worker->isRunning());

    // The input is untouched, no partial output is left and the next file was not begun.
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"big.bin", "next.txt"}));
    EXPECT_TRUE(read_file(big) == pattern_bytes(32u << 20, 7));
    EXPECT_TRUE(QSettings(ORG_NAME, APP_NAME).contains("dark_mode"));
}

TEST_F(Close, RightAfterTheJobEndedShowsNoBoxOverTheClosedWindow) {
    TempDir dir;
    write_file(dir / "a.txt", "small");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
    QTest::keyClicks(window->password_input, "password");
    ModalScript no_boxes;
    click_start();
    const QPointer<CryptoWorker> job = window->worker;
    ASSERT_TRUE(job);
    // The job is done, but its completion report still waits in the queue when the
    // user closes the window.
    QElapsedTimer clock;
    clock.start();
    while (!job->isFinished() && clock.elapsed() < 20000) QThread::msleep(5);
    ASSERT_TRUE(job->isFinished());
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(wait_until([&] { return !job; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.enc"}));
}

}  // namespace
}  // namespace ostrivan::testing
