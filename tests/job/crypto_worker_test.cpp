// The window's job: the core's run on a thread of its own, its events delivered to the
// thread that made the job, one signal for every event, in the order sent.

#include <QSignalSpy>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/threads.h"
#include "job/job_support.h"
#include "thread_launch_seam.h"

namespace ostrivan::testing {
namespace {

// Drives CryptoWorker with real files and a real thread, while an EventLog made before start()
// gathers what the worker signals. Each test waits for the completion event and then reads the
// outcome from the last event logged, except the one that destroys the worker in mid-run and so
// can only look at the folder. Stops are asked for before the start, from the run's own thread,
// and by destruction.
core::SecureBytes password(const char* text) {
    return core::SecureBytes(std::string_view(text));
}

TEST(CryptoWorker, StartedJobDeliversEveryEventQueuedAndInOrderEndingWithTheOutcome) {
    TempDir dir;
    std::vector<std::string> chosen;
    for (const char* name : {"a", "b", "c"}) {
        write_file(dir / name, name);
        chosen.push_back(dir / name);
    }
    chosen.push_back(dir / "absent");
    CryptoWorker worker(chosen, password("pw"), core::Mode::encrypt, {});
    EventLog log(worker);
    EXPECT_FALSE(worker.running());
    worker.start();
    EXPECT_TRUE(worker.running());
    ASSERT_TRUE(log.wait_for_completion());
    EXPECT_FALSE(worker.running());
    QCoreApplication::processEvents();  // anything still queued would arrive now

    // The percentage is the share of files already over, rounded down: 1 of 3 gives 33 and 2 of 3
    // gives 66. The absent path is no part of the total; it shows up in empty_paths and makes
    // success() false.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[0%] Processing a...", "[33%] Processing b...",
                                        "[66%] Processing c...", "[100%] Complete!"}));
    for (QThread* thread : log.threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    // One event says the run's end, last, with what it did.
    EXPECT_EQ(std::count_if(log.events.begin(), log.events.end(),
                            [](const core::RunEvent& event) {
                                return event.kind == core::EventKind::completed;
                            }),
              1);
    const core::RunOutcome& outcome = *log.events.back().outcome;
    EXPECT_EQ(outcome.succeeded, 3u);
    EXPECT_EQ(outcome.empty_paths.size(), 1u);
    EXPECT_FALSE(outcome.success()) << "a chosen path named no file";
    for (const char* name : {"a.enc", "b.enc", "c.enc"}) EXPECT_TRUE(fs::exists(dir / name));
}

TEST(CryptoWorker, RequestStopAbandonsTheFileInHandAndBeginsNoOther) {
    TempDir dir;
    std::vector<std::string> chosen;
    for (const char* name : {"a", "b", "c"}) {
        write_file(dir / name, name);
        chosen.push_back(dir / name);
    }
    CryptoWorker worker(chosen, password("pw"), core::Mode::encrypt, {});
    EventLog log(worker);
    // Asked on the run's own thread as the first file begins: that file is abandoned,
    // no other is begun.
    QObject::connect(
        &worker, &CryptoWorker::run_event, &worker,
        [&](const core::RunEvent& event) {
            // The direct connection runs this inside the emitting call, so the stop is set before
            // the run can go on with the file. A queued delivery would wait for the test's thread,
            // and files this small could be finished by then.
            if (event.kind == core::EventKind::file_started) worker.request_stop();
        },
        Qt::DirectConnection);
    worker.start();
    ASSERT_TRUE(log.wait_for_completion());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[0%] Processing a...",
                                                     "[0%] Error encrypting a: Interrupted"}));
    const core::RunOutcome& outcome = *log.events.back().outcome;
    EXPECT_TRUE(outcome.stopped);
    // The abandoned file counts among those left, hence 3 and not 2, and a stopped run logs no
    // "Complete!" line.
    EXPECT_EQ(core::completion_text(outcome),
              "Operation stopped: 0 of 3 files done, 3 left as they were");
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CryptoWorker, StopAskedBeforeStartProcessesNothing) {
    TempDir dir;
    write_file(dir / "a", "a");
    CryptoWorker worker({dir / "a"}, password("pw"), core::Mode::encrypt, {});
    EventLog log(worker);
    worker.request_stop();
    worker.start();
    ASSERT_TRUE(log.wait_for_completion());
    // The stop outlasts the call to start(): the run still sends its completion event, which is
    // what the wait above needs, but no file is announced.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(log.events.back().outcome->success());
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a"});
}

TEST(CryptoWorker, AJobThatCannotStartItsThreadEndsAtOnceSayingWhy) {
    TempDir dir;
    write_file(dir / "a", "a");
    CryptoWorker worker({dir / "a"}, password("pw"), core::Mode::encrypt, {});
    EventLog log(worker);
    {
        // Only start() runs while thread starts are refused. The worker is not running afterwards,
        // yet the completion event still arrives, so a window waiting for it is not left hanging;
        // the reason travels in run_error.
        const FailingThreadStarts failing(0);
        worker.start();
    }
    EXPECT_FALSE(worker.running());
    ASSERT_TRUE(log.wait_for_completion());
    const core::RunOutcome& outcome = *log.events.back().outcome;
    ASSERT_TRUE(outcome.run_error);
    EXPECT_EQ(core::completion_text(outcome),
              "Operation failed: cannot start a thread: Resource temporarily unavailable");
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a"});
}

TEST(CryptoWorker, AJobDestroyedDuringItsRunStopsAndLeavesNoPartialOutput) {
    TempDir dir;
    write_file(dir / "big", "");
    fs::resize_file(dir / "big", 256 << 20);  // sparse: quick to make, slow to encrypt
    bool deleted = false;
    {
        // Held by pointer so that the handler below can destroy the worker while its run is under
        // way.
        auto worker =
            std::make_unique<CryptoWorker>(std::vector<std::string>{dir / "big"}, password("pw"),
                                           core::Mode::encrypt, core::JobOptions{});
        // Destroyed from the receiving thread as soon as the file is in hand.
        QObject receiver;
        // The receiver lives in the test's thread, so an event emitted on the run's thread is
        // queued and handled here by processEvents(), and the destruction happens on this side and
        // not on the thread being stopped.
        QObject::connect(worker.get(), &CryptoWorker::run_event, &receiver,
                         [&](const core::RunEvent& event) {
                             if (event.kind == core::EventKind::file_started && !deleted) {
                                 // Set before the reset, so that an event handled during or after
                                 // the destruction does not come back to it.
                                 deleted = true;
                                 worker.reset();
                             }
                         });
        worker->start();
        // The bound on passes makes a job that never announces its file fail at the assertion
        // below instead of looping for ever.
        for (int i = 0; i < 60000 && !deleted; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    ASSERT_TRUE(deleted);
    // The destructor has returned by now, so a partial output not yet removed, or a finished
    // container, would show in this listing.
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"big"});
}

}  // namespace
}  // namespace ostrivan::testing
