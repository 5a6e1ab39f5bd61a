#pragma once
// The batch job: one run over the chosen paths, on a thread of its own (desktop) or
// called directly on the main thread (console). The file work is done by core/.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/batch/batch.h"
#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "core/crypto/secure_bytes.h"
#include "core/io/shred.h"

namespace ostrivan {

using JobMode = core::Mode;
using JobOptions = core::JobOptions;

/// A chosen path that stood for no file, and why ("no such file or folder", ...).
struct EmptyPath {
    QString path;
    QString reason;
    bool operator==(const EmptyPath&) const = default;
};

/// A progress report with what it tells as values beside its text: the kind of report,
/// the file it concerns and, for a failure, the reason and its kind. A front end learns
/// a file's outcome from these, never by reading the message.
struct ProgressReport {
    int percent = 0;
    QString message;
    core::ReportKind kind = core::ReportKind::processing;
    QString file;    // the file's name, as in the message; empty for the closing report
    QString reason;  // a failure's {error}; empty otherwise
    core::FailureKind failure = core::FailureKind::other;
};

/// What a finished run did, for a front end that reports more than the completion
/// report's text. A warning (secure deletion) leaves a file a success.
struct RunOutcome {
    int begun = 0;  // files the run began
    int succeeded = 0;
    int failed = 0;
    bool stopped = false;  // the run was asked to stop before its end
    std::vector<EmptyPath> empty_paths;
    /// Folders the walk could not read for a reason other than permissions or their
    /// vanishing ("Too many open files", ...); each is also counted in `failed`.
    std::vector<EmptyPath> unread_folders;
};

/// The size of a run, told once its list of files is built: for a front end that shows
/// how long the rest of the run takes.
struct RunSize {
    int files = 0;
    qint64 bytes = 0;  // the files' sizes added up, as they were when the list was built
    bool operator==(const RunSize&) const = default;
};

/// One run of the system. Its fields are set at construction and only read afterwards;
/// the job never touches widgets, and reports only through its signals.
class CryptoWorker : public QThread {
    Q_OBJECT
  public:
    /// `files` is the caller's list copied, so later changes to it do not reach the job.
    /// `password` is the password's UTF-8 bytes, taken over as they are.
    CryptoWorker(QStringList files, core::SecureBytes password, JobMode mode, JobOptions options,
                 QObject* parent = nullptr);
    /// As above, from the password's text: it is encoded once, and the job's copy of
    /// the text is overwritten (the caller's own copy is the caller's to wipe).
    CryptoWorker(QStringList files, QString password, JobMode mode, JobOptions options,
                 QObject* parent = nullptr);
    ~CryptoWorker() override;

    const QStringList& files() const { return files_; }
    JobMode mode() const { return mode_; }
    const JobOptions& options() const { return options_; }

    [[nodiscard]] core::SecureBytes derive_key(const QString& password,
                                               std::span<const std::uint8_t> salt) const;
    [[nodiscard]] core::Tag compute_hmac(std::span<const std::uint8_t> data,
                                         std::span<const std::uint8_t> key) const;
    [[nodiscard]] bool encrypt_file(const QString& path);
    [[nodiscard]] bool decrypt_file(const QString& path);
    void secure_delete(const QString& path, int passes = core::SHRED_PASSES);
    [[nodiscard]] QStringList process_path(const QString& path) const;

    /// The whole batch: sends the progress reports and exactly one completion report.
    void run() override;
    /// What the last run did; read it once `run` has returned.
    const RunOutcome& outcome() const { return outcome_; }

    /// Asks the run to stop at once: the file in hand is abandoned (its partial output
    /// removed, its input untouched, reported as "Interrupted"), no other file is begun,
    /// and the completion report says the run stopped. Safe to call from any thread and
    /// from a signal handler: it only stores to a lock-free atomic.
    void request_stop() { stop_requested_ = true; }

  Q_SIGNALS:
    /// A progress report.
    void progress(int percent, const QString& message);
    /// The same progress report with its values, sent just before `progress`.
    void progress_report(const ostrivan::ProgressReport& report);
    /// The completion report, sent exactly once per run. (Distinct from the thread's own
    /// argument-less end notification, QThread::finished.)
    void finished(bool success, const QString& message);
    /// For progress display only: the file in hand (`index` from 0, of `count`), its
    /// size and how many of its bytes are done. Sent as each file begins (done 0) and
    /// then at most four times a second while it is worked on.
    void file_progress(int index, int count, qint64 done, qint64 size);
    /// For progress display only: the run's size, sent once before its first file.
    void run_sized(const ostrivan::RunSize& size);

  protected:
    /// Delivers one progress report; the console job prints it instead.
    virtual void report(int percent, const QString& message);

  private:
    [[nodiscard]] core::FileContext context();
    void send_fraction(double file_fraction);

    QStringList files_;
    core::SecureBytes password_;
    JobMode mode_;
    JobOptions options_;
    std::atomic<bool> stop_requested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free,
                  "request_stop is called from signal handlers");
    RunOutcome outcome_;
    int file_index_ = 0;
    int file_count_ = 1;
    qint64 file_size_ = 0;
    QElapsedTimer fraction_clock_;
};

}  // namespace ostrivan
