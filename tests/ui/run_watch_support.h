#pragma once
// A watch on the runs a window starts, which can hold a job at a known point.

#include <QCheckBox>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "job/crypto_worker.h"

namespace ostrivan::testing {

/// Each job the windows of a test make, as a signal: what the test's seam for the jobs
/// (RunSeams::job_made) sends.
class JobFeed : public QObject {
    Q_OBJECT
  Q_SIGNALS:
    void made(ostrivan::CryptoWorker* job);
};

/// Follows the runs the test's windows start, through the jobs fed to `jobs`: records
/// what each job was given, and can hold a job's thread inside its event for a file's
/// start or its bytes done (a direct connection, so the job waits right there) until the
/// test lets it go.
class RunWatch {
  public:
    /// Whether to hold the job at the report for file `index` with `done` bytes done.
    using HoldWhen = std::function<bool(int index, qint64 done)>;

    explicit RunWatch(JobFeed& jobs, HoldWhen hold_when = {});
    /// Lets any held job go on for good.
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    struct Started {
        QStringList files;
        core::Mode mode = core::Mode::encrypt;
        core::JobOptions options;
        QPointer<CryptoWorker> job;
    };
    const std::vector<Started>& runs() const { return runs_; }
    /// The latest job, while it exists.
    CryptoWorker* job() const { return runs_.empty() ? nullptr : runs_.back().job.data(); }

    /// Processes events until a job is held; returns whether one is. Reports sent before
    /// the hold have then been delivered to the window.
    bool wait_held();
    /// The event the job is held at (file index, bytes done).
    std::pair<int, qint64> held_at() const;
    /// Lets the held job go on; it may be held again at a later report.
    void release();
    /// Lets the held job go on and holds no job again.
    void open();
    /// For a watch that holds at every event of one file: holds the job's thread in the
    /// middle of that file, after its first chunk (the temporary output exists then). The
    /// test's runs tell the bytes done of every chunk.
    bool hold_mid_file();
    /// Holds at every report of file `index`.
    static HoldWhen file(int index) {
        return [index](int i, qint64) { return i == index; };
    }

  private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
    QMetaObject::Connection started_;
    std::vector<Started> runs_;
};

/// Sends a drag-enter and then a drop carrying `urls` to `window`, and waits for the
/// window's looks at the paths unless told not to; returns whether the drag was accepted.
bool drop_urls(QWidget& window, const QList<QUrl>& urls, bool wait_for_looks = true);
/// Drops local paths given as file-system bytes.
bool drop_paths(QWidget& window, const std::vector<std::string>& paths, bool wait_for_looks = true);

/// Clicks a check box on its indicator, as a user does.
void click_check_box(QCheckBox* box);

/// The stored recent-locations list, read through a settings object of its own.
QStringList stored_recent_locations();

}  // namespace ostrivan::testing
