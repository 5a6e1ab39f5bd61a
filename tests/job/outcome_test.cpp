// What a run tells its front ends beyond the completion text: how many files it began,
// how many succeeded and failed, and which chosen paths stood for no file and why.

#include <sys/stat.h>

#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include "job/job_support.h"

namespace ostrivan::testing {
namespace {

struct OutcomeCase {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::vector<std::string> chosen;  // "{D}" is the test's folder
    JobMode mode;
    JobOptions options;
    int begun, succeeded, failed;
    std::vector<std::pair<std::string, std::string>> empty;  // path, reason
    const char* completion;
};

std::string in_dir(std::string text, const TempDir& dir) {
    if (auto at = text.find("{D}"); at != std::string::npos) {
        text.replace(at, 3, dir.path().string());
    }
    return text;
}

TEST(CryptoWorkerOutcome, CountsAndEmptyPathsMatchWhatHappened) {
    auto none = [](const TempDir&) {};
    auto containers = [](const TempDir& dir) {
        CryptoWorker maker({qpath(dir / "a"), qpath(dir / "b")}, "pw", JobMode::encrypt, {});
        maker.run();
    };
    const std::vector<OutcomeCase> cases = {
        {"all done",
         none,
         {"{D}/a", "{D}"},
         JobMode::encrypt,
         {},
         3,
         3,
         0,
         {},
         "Successfully processed 3/3 files"},
        {"one fails",
         containers,
         {"{D}/a.enc", "{D}/b"},
         JobMode::decrypt,
         {},
         2,
         1,
         1,
         {},
         "Processed 1/2 files successfully, 1 failed"},
        {"a deletion warning is no failure",
         [](const TempDir& dir) { fs::create_symlink(dir / "a", dir / "link"); },
         {"{D}/link"},
         JobMode::encrypt,
         {false, true},
         1,
         1,
         0,
         {},
         "Successfully processed 1/1 files"},
        {"paths that stand for no file",
         [](const TempDir& dir) {
             fs::create_directory(dir / "empty");
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
         },
         {"{D}/absent", "{D}/empty", "{D}/fifo", "/dev/null", "{D}/a/", "{D}/a/x", "", "{D}/b"},
         JobMode::encrypt,
         {},
         1,
         1,
         0,
         {{"{D}/absent", "no such file or folder"},
          {"{D}/empty", "no files to process"},
          {"{D}/fifo", "not a regular file or folder"},
          {"/dev/null", "not a regular file or folder"},
          {"{D}/a/", "not a folder"},
          {"{D}/a/x", "no such file or folder"},
          {"", "no such file or folder"}},
         "Successfully processed 1/1 files"},
        {"a folder without containers, decrypting",
         none,
         {"{D}"},
         JobMode::decrypt,
         {},
         0,
         0,
         0,
         {{"{D}", "no files to process"}},
         "No files to process. Check if folder contains valid files."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a", "alpha");
        write_file(dir / "b", "bravo");
        c.prepare(dir);
        QStringList chosen;
        for (const auto& path : c.chosen) chosen << qpath(in_dir(path, dir));
        CryptoWorker worker(chosen, "pw", c.mode, c.options);
        QSignalSpy completions(&worker, &CryptoWorker::finished);
        worker.run();

        ASSERT_EQ(completions.count(), 1);
        EXPECT_EQ(completions[0][1].toString().toStdString(), c.completion);
        const RunOutcome& outcome = worker.outcome();
        EXPECT_EQ(outcome.begun, c.begun);
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.failed, c.failed);
        EXPECT_FALSE(outcome.stopped);
        std::vector<EmptyPath> empty;
        for (const auto& [path, reason] : c.empty) {
            empty.push_back({qpath(in_dir(path, dir)), QString::fromStdString(reason)});
        }
        EXPECT_EQ(outcome.empty_paths, empty);
    }
}

TEST(CryptoWorkerOutcome, StoppedRunCountsTheAbandonedFileAsFailed) {
    TempDir dir;
    for (const char* name : {"a", "b"}) write_file(dir / name, name);
    CryptoWorker worker({qpath(dir / "a"), qpath(dir / "b")}, "pw", JobMode::encrypt, {});
    QObject::connect(&worker, &CryptoWorker::progress, &worker,
                     [&](int, const QString&) { worker.request_stop(); });
    worker.run();
    EXPECT_TRUE(worker.outcome().stopped);
    EXPECT_EQ(worker.outcome().begun, 1);
    EXPECT_EQ(worker.outcome().failed, 1);
    EXPECT_EQ(worker.outcome().succeeded, 0);
}

}  // namespace
}  // namespace ostrivan::testing
