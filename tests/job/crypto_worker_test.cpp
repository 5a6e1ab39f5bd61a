// The batch job as its front ends see it: its fields, its reports and their order,
// on the calling thread and on a thread of its own.

#include <QSignalSpy>

#include <algorithm>
#include <string>
#include <vector>

#include "job/job_support.h"

namespace ostrivan::testing {
namespace {

const char NO_FILES[] = "No files to process. Check if folder contains valid files.";

TEST(CryptoWorker, FieldsAreTheCallersCopies) {
    QStringList chosen{"/one", "/two"};
    CryptoWorker worker(chosen, "pw", JobMode::decrypt, {false, true});
    chosen.append("/three");
    chosen[0] = "/changed";
    EXPECT_EQ(worker.files(), (QStringList{"/one", "/two"}));
    EXPECT_EQ(worker.mode(), JobMode::decrypt);
    EXPECT_FALSE(worker.options().compress);
    EXPECT_TRUE(worker.options().shred_original);
}

struct RunCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // written first: name, content
    std::vector<std::string> chosen;                         // names handed to the job
    JobMode mode;
    std::vector<Report> expected;
};

TEST(CryptoWorker, DirectRunSendsReportsThenOneCompletion) {
    const std::string plain(80, 'p');
    const std::vector<RunCase> cases = {
        {"one file",
         {{"a.txt", "A"}},
         {"a.txt"},
         JobMode::encrypt,
         {progress(0, "Processing a.txt..."), progress(100, "Complete!"),
          completion(true, "Successfully processed 1/1 files")}},
        {"three files",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         {"a", "b", "c"},
         JobMode::encrypt,
         {progress(0, "Processing a..."), progress(33, "Processing b..."),
          progress(66, "Processing c..."), progress(100, "Complete!"),
          completion(true, "Successfully processed 3/3 files")}},
        {"plain file chosen for decryption",
         {{"plain.txt", plain}, {"x.enc", "short"}},
         {"plain.txt", "x.enc"},
         JobMode::decrypt,
         {progress(0, "Processing plain.txt..."),
          progress(0, "Error decrypting plain.txt: Invalid file format - not an Ostrivan file"),
          progress(50, "Processing x.enc..."),
          progress(0, "Error decrypting x.enc: File too short - not a valid encrypted file"),
          progress(100, "Complete!"),
          completion(true, "Processed 0/2 files successfully, 2 failed")}},
        {"folder of containers to encrypt",
         {{"only.enc", "c"}},
         {"."},
         JobMode::encrypt,
         {completion(false, NO_FILES)}},
        {"nothing there",
         {},
         {"missing", "gone/too"},
         JobMode::decrypt,
         {completion(false, NO_FILES)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [name, content] : c.files) write_file(dir / name, content);
        QStringList chosen;
        for (const auto& name : c.chosen) chosen << qpath(dir / name);
        CryptoWorker worker(chosen, "pw", c.mode, {});
        ReportLog log(worker);
        worker.run();
        EXPECT_EQ(log.reports, c.expected);
        for (QThread* thread : log.threads) EXPECT_EQ(thread, QThread::currentThread());
    }
}

TEST(CryptoWorker, StartedJobDeliversQueuedReportsInOrder) {
    TempDir dir;
    QStringList chosen;
    for (const char* name : {"a", "b", "c"}) {
        write_file(dir / name, name);
        chosen << qpath(dir / name);
    }
    CryptoWorker worker(chosen, "pw", JobMode::encrypt, {});
    ReportLog log(worker);
    QSignalSpy completions(&worker, &CryptoWorker::finished);
    QSignalSpy thread_ends(&worker, &QThread::finished);
    worker.start();
    // Waiting on the spy would miss a report sent before the wait began.
    ASSERT_TRUE(worker.wait(60000));
    QCoreApplication::processEvents();  // anything still queued would arrive now

    EXPECT_EQ(log.reports,
              (std::vector<Report>{progress(0, "Processing a..."), progress(33, "Processing b..."),
                                   progress(66, "Processing c..."), progress(100, "Complete!"),
                                   completion(true, "Successfully processed 3/3 files")}));
    for (QThread* thread : log.threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(completions.count(), 1);
    EXPECT_EQ(thread_ends.count(), 1);
    for (const char* name : {"a.enc", "b.enc", "c.enc"}) EXPECT_TRUE(fs::exists(dir / name));
}

TEST(CryptoWorker, EachReportCarriesItsKindFileAndReasonJustBeforeItsText) {
    TempDir dir;
    write_file(dir / "a", "a");
    CryptoWorker maker({qpath(dir / "a")}, "right", JobMode::encrypt, {});
    maker.run();
    ASSERT_TRUE(fs::exists(dir / "a.enc"));
    write_file(dir / "short.enc", "short");

    using core::FailureKind;
    using core::ReportKind;
    CryptoWorker worker({qpath(dir / "a.enc"), qpath(dir / "short.enc")}, "wrong", JobMode::decrypt,
                        {});
    std::vector<ProgressReport> typed;
    std::vector<bool> text_followed;  // per typed report: its `progress` came next, the same
    QObject receiver;
    QObject::connect(&worker, &CryptoWorker::progress_report, &receiver,
                     [&](const ProgressReport& report) {
                         typed.push_back(report);
                         text_followed.push_back(false);
                     });
    QObject::connect(&worker, &CryptoWorker::progress, &receiver,
                     [&](int percent, const QString& message) {
                         ASSERT_FALSE(typed.empty());
                         text_followed.back() =
                             typed.back().percent == percent && typed.back().message == message;
                     });
    worker.start();  // the reports cross threads, queued
    ASSERT_TRUE(worker.wait(60000));
    QCoreApplication::processEvents();

    struct Expected {
        ReportKind kind;
        QString file;
        QString reason;
        FailureKind failure;
    };
    const Expected expected[] = {
        {ReportKind::processing, "a.enc", "", FailureKind::other},
        {ReportKind::failed, "a.enc", core::msg::AUTH_FAILED, FailureKind::authentication},
        {ReportKind::processing, "short.enc", "", FailureKind::other},
        {ReportKind::failed, "short.enc", core::msg::FILE_TOO_SHORT, FailureKind::other},
        {ReportKind::complete, "", "", FailureKind::other},
    };
    ASSERT_EQ(typed.size(), std::size(expected));
    for (std::size_t i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(typed[i].message.toStdString());
        EXPECT_EQ(typed[i].kind, expected[i].kind);
        EXPECT_EQ(typed[i].file, expected[i].file);
        EXPECT_EQ(typed[i].reason, expected[i].reason);
        EXPECT_EQ(typed[i].failure, expected[i].failure);
        EXPECT_TRUE(text_followed[i]);
    }
}

TEST(CryptoWorker, FileProgressCoversEachFileInOrderAndNeverFalls) {
    TempDir dir;
    QStringList chosen;
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::string("f").append(std::to_string(i));
        write_file(dir / name, pattern_bytes(3 << 20, static_cast<std::uint32_t>(i)));
        chosen << qpath(dir / name);
    }
    for (JobMode mode : {JobMode::encrypt, JobMode::decrypt}) {
        SCOPED_TRACE(mode == JobMode::encrypt ? "encrypt" : "decrypt");
        if (mode == JobMode::decrypt) {
            for (auto& path : chosen) path += ".enc";
        }
        CryptoWorker worker(chosen, "pw", mode, {});
        // Each update as (file index, bytes done), which must only ever grow.
        std::vector<std::pair<int, qint64>> updates;
        // The run's size comes once, before the first file.
        std::vector<RunSize> sizes;
        qint64 bytes = 0;
        for (const auto& path : chosen) {
            bytes += static_cast<qint64>(fs::file_size(native_from_text(path)));
        }
        QObject::connect(&worker, &CryptoWorker::run_sized, [&](const RunSize& size) {
            EXPECT_TRUE(updates.empty());
            sizes.push_back(size);
        });
        QObject::connect(&worker, &CryptoWorker::file_progress,
                         [&](int index, int count, qint64 done, qint64 size) {
                             EXPECT_EQ(count, 3);
                             EXPECT_EQ(size, static_cast<qint64>(
                                                 fs::file_size(native_from_text(chosen[index]))));
                             EXPECT_LE(done, size);
                             updates.emplace_back(index, done);
                         });
        QSignalSpy completions(&worker, &CryptoWorker::finished);
        worker.run();
        ASSERT_EQ(completions.count(), 1);
        EXPECT_EQ(completions[0][1].toString(), "Successfully processed 3/3 files");
        // Every file announces itself with nothing done yet, in order.
        std::vector<int> starts;
        for (const auto& [index, done] : updates) {
            if (done == 0) starts.push_back(index);
        }
        EXPECT_EQ(starts, (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(std::is_sorted(updates.begin(), updates.end()));
        EXPECT_EQ(sizes, (std::vector<RunSize>{{3, bytes}}));
    }
}

TEST(CryptoWorker, ProcessPathExpandsFoldersIntoExactFileNames) {
    TempDir dir;
    fs::create_directories(dir / "top/sub");
    const std::string odd = "top/caf\xE9.bin";  // not UTF-8: must come back byte for byte
    for (const std::string name :
         {"top/a.txt", "top/.hidden", "top/UPPER.ENC", "top/sub/b.txt", "top/sub/c.enc"}) {
        write_file(dir / name, "x");
    }
    write_file(dir / odd, "x");
    auto expand = [&](const std::string& path, JobMode mode) {
        CryptoWorker worker({}, "pw", mode, {});
        std::vector<std::string> files;
        for (const auto& file : worker.process_path(qpath(path))) {
            files.push_back(native_from_text(file));
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    EXPECT_EQ(expand(dir / "top", JobMode::encrypt),
              (std::vector<std::string>{dir / "top/.hidden", dir / "top/UPPER.ENC",
                                        dir / "top/a.txt", dir / odd, dir / "top/sub/b.txt"}));
    EXPECT_EQ(expand(dir / "top", JobMode::decrypt),
              std::vector<std::string>{dir / "top/sub/c.enc"});
    EXPECT_EQ(expand(dir / "top/sub/c.enc", JobMode::encrypt),
              std::vector<std::string>{dir / "top/sub/c.enc"});
    EXPECT_EQ(expand(dir / odd, JobMode::decrypt), std::vector<std::string>{dir / odd});
    EXPECT_TRUE(expand(dir / "absent", JobMode::encrypt).empty());
}

TEST(CryptoWorker, RequestStopAbandonsTheFileInHandAndBeginsNoOther) {
    TempDir dir;
    QStringList chosen;
    for (const char* name : {"a", "b", "c"}) {
        write_file(dir / name, name);
        chosen << qpath(dir / name);
    }
    CryptoWorker worker(chosen, "pw", JobMode::encrypt, {});
    ReportLog log(worker);
    // Asked while the first file is in hand: that file is abandoned, no other is begun.
    QObject::connect(&worker, &CryptoWorker::progress, &worker,
                     [&](int, const QString&) { worker.request_stop(); });
    worker.run();
    ASSERT_EQ(log.reports.size(), 3u);
    EXPECT_EQ(log.reports[0], progress(0, "Processing a..."));
    EXPECT_EQ(log.reports[1], progress(0, "Error encrypting a: Interrupted"));
    EXPECT_TRUE(log.reports[2].completion);
    EXPECT_FALSE(log.reports[2].success);
    EXPECT_TRUE(log.reports[2].message.contains("b")) << log.reports[2].message.toStdString();
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CryptoWorker, StopAskedBeforeStartProcessesNothing) {
    TempDir dir;
    write_file(dir / "a", "a");
    CryptoWorker worker({qpath(dir / "a")}, "pw", JobMode::encrypt, {});
    QSignalSpy completions(&worker, &CryptoWorker::finished);
    worker.request_stop();
    worker.start();
    ASSERT_TRUE(worker.wait(60000));  // the report is sent before the thread ends
    ASSERT_EQ(completions.count(), 1);
    EXPECT_FALSE(completions[0][0].toBool());
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace ostrivan::testing
