// How the window shows a run's progress: the bar's fill and, for a long file, its text,
// from the run's progress model, while the status line keeps the run's messages.

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

constexpr qint64 MB = 1000 * 1000;

using ProgressBar = UiTest;

TEST_F(ProgressBar, ShowsTheRunInItsTextWhileTheStatusKeepsItsMessage) {
    now = 0;
    TempDir dir;
    write_file(dir / "a.txt", "first");
    write_file(dir / "b.txt", "second");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "b.txt"}));
    type_password(STRONG_PASSWORD.c_str());
    RunWatch watch(jobs, RunWatch::file(1));
    ModalScript script;
    script.answer(QMessageBox::Ok);
    click_start();
    ASSERT_TRUE(watch.wait_held());  // at the start of b.txt, the second of two
    CryptoWorker* job = watch.job();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(ui.progress_bar->format(), "%p%");
    EXPECT_EQ(ui.progress_bar->value(), 50);
    EXPECT_EQ(ui.status_label->text(), "Processing b.txt...");

    // The job's events as a run with a large b.txt would send them, at known times.
    const qint64 size = 4030 * MB;
    auto send = [&](qint64 at_ms, const core::RunEvent& event) {
        now = at_ms;
        Q_EMIT job->run_event(event);
        QCoreApplication::processEvents();
    };
    core::RunEvent sized;
    sized.kind = core::EventKind::run_sized;
    sized.count = 2;
    sized.size = 5 + size;
    send(0, sized);
    send(0, file_started_event(1, 2, "b.txt", size));
    send(1000, bytes_done_event(1, 2, 310 * MB, size));
    // The text's percentage is the fill: the run, half done plus 7% of the other half.
    EXPECT_EQ(ui.progress_bar->format(), "file 2 of 2 - 53% - 310 MB/s - 0:12 left");
    EXPECT_EQ(ui.progress_bar->text(), "file 2 of 2 - 53% - 310 MB/s - 0:12 left");
    EXPECT_EQ(ui.progress_bar->value(), 53);
    send(1100, bytes_done_event(1, 2, 400 * MB, size));  // too soon for the text, not the bar
    EXPECT_EQ(ui.progress_bar->format(), "file 2 of 2 - 53% - 310 MB/s - 0:12 left");
    EXPECT_EQ(ui.progress_bar->value(), 54);
    send(2000, bytes_done_event(1, 2, 2015 * MB, size));
    EXPECT_EQ(ui.progress_bar->format(), "file 2 of 2 - 75% - 1007 MB/s - 0:02 left");
    EXPECT_EQ(ui.progress_bar->value(), 75);
    EXPECT_EQ(ui.status_label->text(), "Processing b.txt...");

    watch.open();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(ui.progress_bar->format(), "%p%");
    EXPECT_EQ(ui.progress_bar->value(), 0);
}

}  // namespace
}  // namespace ostrivan::testing
