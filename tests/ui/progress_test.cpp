// How the window shows a run's progress: the bar's fill and, for a long file, its text,
// from the run's progress model, while the status line keeps the run's messages.

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <algorithm>

#include "job/path_text.h"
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

TEST_F(ProgressBar, NeverGoesBackAFailureMovesTheStatusLineOnly) {
    TempDir dir;
    write_file(dir / "a.txt", "first");
    write_file(dir / "\xff.txt", "a name a container cannot store");  // fails
    write_file(dir / "c.txt", "third");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "\xff.txt", dir / "c.txt"}));
    type_password("a long enough password");
    // What the bar and the status line show as the run goes, until its outcome is shown.
    std::vector<int> values;
    QStringList failures_told;
    bool outcome_shown = false;
    QObject::connect(ui.progress_bar, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (!outcome_shown) values.push_back(value);
    });
    QObject::connect(&jobs, &JobFeed::made, window.get(), [&](CryptoWorker* job) {
        // After the window's own handling of each event, which was connected first.
        QObject::connect(job, &CryptoWorker::run_event, window.get(),
                         [&](const core::RunEvent& event) {
                             if (event.kind == core::EventKind::file_failed) {
                                 failures_told << ui.status_label->text();
                                 EXPECT_GE(ui.progress_bar->value(), 33);
                             }
                         });
    });
    ModalScript script;
    script.then([&](QWidget* modal) {
        outcome_shown = true;
        EXPECT_EQ(record_box(modal).text, "Processed 2/3 files successfully, 1 failed");
        dismiss(modal);
    });
    click_start();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(
        failures_told,
        QStringList{text_from_native("Error encrypting \xff.txt: file name is not valid UTF-8")});
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
    EXPECT_EQ(values.back(), 100);
}

}  // namespace
}  // namespace ostrivan::testing
