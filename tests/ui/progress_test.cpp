// The progress bar's text for long files: what it says, how it measures the rate and
// the time left, how often it changes, and how the window shows it during a run.

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "ui/run_progress.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

constexpr qint64 MB = 1000 * 1000;

/// One report reaching the text at a given time, and the text expected after it.
struct Step {
    qint64 at_ms;
    int index;
    int count;
    qint64 done;
    qint64 size;
    QString text;
};

TEST(RunProgressText, MeasuresFromTheReportsAndChangesAtMostFourTimesASecond) {
    const std::vector<Step> steps = {
        {0, 0, 2, 0, 1000 * MB, ""},
        // 50 MB in half a second: 100 MB/s, the rest takes 9.5 s, shown as 0:10. The run
        // is 2.5% done: 5% of the first of two files.
        {500, 0, 2, 50 * MB, 1000 * MB, "file 1 of 2 - 2% - 100 MB/s - 0:10 left"},
        {700, 0, 2, 90 * MB, 1000 * MB, "file 1 of 2 - 2% - 100 MB/s - 0:10 left"},  // too soon
        {750, 0, 2, 150 * MB, 1000 * MB, "file 1 of 2 - 7% - 200 MB/s - 0:05 left"},
        // The next file starts afresh, and a short one says nothing.
        {800, 1, 2, 0, 10 * MB, ""},
        {1050, 1, 2, 5 * MB, 10 * MB, ""},  // done in half a second
        {1300, 1, 2, 10 * MB, 10 * MB, ""},
    };
    qint64 now = 0;
    RunProgressText text([&now] { return now; });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at_ms);
        now = step.at_ms;
        EXPECT_EQ(text.update(step.index, step.count, step.done, step.size), step.text);
    }
    text.reset();
    EXPECT_EQ(text.text(), "");
}

TEST(RunProgressText, TimeLeftCountsTheFilesStillToCome) {
    // Three files of 1000, 500 and 2000 MB: 3500 MB in all.
    const std::vector<Step> steps = {
        {0, 0, 3, 0, 1000 * MB, ""},
        // 100 MB/s; 3400 MB of the run left: 34 s, not the first file's 9 s.
        {1000, 0, 3, 100 * MB, 1000 * MB, "file 1 of 3 - 3% - 100 MB/s - 0:34 left"},
        {10000, 1, 3, 0, 500 * MB, ""},
        // 250 MB/s; 2250 MB left (250 of this file, 2000 of the last).
        {11000, 1, 3, 250 * MB, 500 * MB, "file 2 of 3 - 50% - 250 MB/s - 0:09 left"},
        {13000, 2, 3, 0, 2000 * MB, ""},
        {14000, 2, 3, 1000 * MB, 2000 * MB, "file 3 of 3 - 83% - 1000 MB/s - 0:01 left"},
    };
    qint64 now = 0;
    RunProgressText text([&now] { return now; });
    text.set_run_bytes(3500 * MB);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at_ms);
        now = step.at_ms;
        EXPECT_EQ(text.update(step.index, step.count, step.done, step.size), step.text);
    }
}

TEST(RunProgressText, RunPercentIsTheFilesShareOfTheRun) {
    EXPECT_EQ(run_percent(0, 1, 0, 100), 0);
    EXPECT_EQ(run_percent(1, 11, 0, 100), 9);  // as the job's own report: 1/11, truncated
    EXPECT_EQ(run_percent(1, 11, 90, 100), 17);
    EXPECT_EQ(run_percent(2, 3, 100, 100), 100);
    EXPECT_EQ(run_percent(1, 2, 0, 0), 50);  // an empty file
    EXPECT_EQ(run_percent(0, 0, 0, 0), 0);
}

TEST(RunProgressText, LongAndSlowFiles) {
    struct Case {
        qint64 elapsed_ms;
        qint64 done;
        qint64 size;
        QString text;
    };
    for (const Case& c : {
             Case{2000, 5 * MB, 100 * MB, "file 3 of 9 - 22% - 2.5 MB/s - 0:38 left"},
             Case{1000, 100 * MB, 1000 * 1000 * MB, "file 3 of 9 - 22% - 100 MB/s - 2:46:39 left"},
             Case{1000, 310 * MB, 4030 * MB, "file 3 of 9 - 23% - 310 MB/s - 0:12 left"},
             Case{900, 1 * MB, 2 * MB, "file 3 of 9 - 27% - 1.1 MB/s - 0:01 left"},
         }) {
        SCOPED_TRACE(c.text.toStdString());
        qint64 now = 0;
        RunProgressText text([&now] { return now; });
        EXPECT_EQ(text.update(2, 9, 0, c.size), "");
        now = c.elapsed_ms;
        EXPECT_EQ(text.update(2, 9, c.done, c.size), c.text);
    }
}

TEST(RunProgressText, DurationsAndRates) {
    EXPECT_EQ(duration_text(0), "0:00");
    EXPECT_EQ(duration_text(1), "0:01");  // never says nothing is left while something is
    EXPECT_EQ(duration_text(59999), "1:00");
    EXPECT_EQ(duration_text(3600 * 1000), "1:00:00");
    EXPECT_EQ(duration_text((3600 + 62) * 1000), "1:01:02");
    EXPECT_EQ(rate_text(9.94e6), "9.9 MB/s");
    EXPECT_EQ(rate_text(10e6), "10 MB/s");
    EXPECT_EQ(rate_text(310.7e6), "310 MB/s");
}

using ProgressBar = UiTest;

TEST_F(ProgressBar, ShowsTheFileInHandAndTheRunInItsTextWhileTheStatusKeepsItsMessage) {
    qint64 now = 0;
    window->set_progress_clock([&now] { return now; });
    TempDir dir;
    write_file(dir / "a.txt", "first");
    write_file(dir / "b.txt", "second");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "b.txt"}));
    type_password("password");
    RunWatch watch(*window, RunWatch::file(1));
    ModalScript script;
    script.answer(QMessageBox::Ok);
    click_start();
    ASSERT_TRUE(watch.wait_held());  // at the start of b.txt, the second of two
    CryptoWorker* job = watch.job();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(ui.progress_bar->format(), "%p%");
    EXPECT_EQ(ui.progress_bar->value(), 50);

    // The job's reports as a large b.txt would send them, at known times.
    const qint64 size = 4030 * MB;
    auto report = [&](qint64 at_ms, qint64 done) {
        now = at_ms;
        Q_EMIT job->file_progress(1, 2, done, size);
        QCoreApplication::processEvents();
    };
    report(0, 0);
    report(1000, 310 * MB);
    // The text's percentage is the fill: the run, half done plus 7% of the other half.
    EXPECT_EQ(ui.progress_bar->format(), "file 2 of 2 - 53% - 310 MB/s - 0:12 left");
    EXPECT_EQ(ui.progress_bar->text(), "file 2 of 2 - 53% - 310 MB/s - 0:12 left");
    EXPECT_EQ(ui.progress_bar->value(), 53);
    report(1100, 400 * MB);  // too soon for the text, not for the bar
    EXPECT_EQ(ui.progress_bar->format(), "file 2 of 2 - 53% - 310 MB/s - 0:12 left");
    EXPECT_EQ(ui.progress_bar->value(), 54);
    report(2000, 2015 * MB);
    EXPECT_EQ(ui.progress_bar->format(), "file 2 of 2 - 75% - 1007 MB/s - 0:02 left");
    EXPECT_EQ(ui.progress_bar->value(), 75);
    EXPECT_EQ(ui.status_label->text(), "Processing a.txt...");

    watch.open();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(ui.progress_bar->format(), "%p%");
    EXPECT_EQ(ui.progress_bar->value(), 0);
}

}  // namespace
}  // namespace ostrivan::testing
