#pragma once
// Fixtures for the job tests: a log of the reports a job sends, in arrival order.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThread>

#include <ostream>
#include <string>
#include <vector>

#include "job/crypto_worker.h"
#include "job/path_text.h"
#include "support.h"

namespace ostrivan::testing {

/// One report as received: a progress report, or the completion report.
struct Report {
    bool completion = false;
    int percent = 0;       // progress reports only
    bool success = false;  // the completion report only
    QString message;
    bool operator==(const Report&) const = default;
};

inline Report progress(int percent, const char* message) {
    return {false, percent, false, QString::fromUtf8(message)};
}
inline Report progress(int percent, const std::string& message) {
    return progress(percent, message.c_str());
}
inline Report completion(bool success, const char* message) {
    return {true, 0, success, QString::fromUtf8(message)};
}

inline void PrintTo(const Report& r, std::ostream* os) {
    if (r.completion) {
        *os << "finished(" << (r.success ? "true" : "false");
    } else {
        *os << "progress(" << r.percent;
    }
    *os << ", \"" << r.message.toStdString() << "\")";
}

/// Collects the reports of `worker` through ordinary connections to an object of the
/// thread that makes the log, so reports from a started job arrive queued.
class ReportLog : public QObject {
  public:
    explicit ReportLog(CryptoWorker& worker) {
        connect(&worker, &CryptoWorker::progress, this, [this](int percent, const QString& m) {
            add({false, percent, false, m});
        });
        connect(&worker, &CryptoWorker::finished, this, [this](bool success, const QString& m) {
            add({true, 0, success, m});
        });
    }

    std::vector<Report> reports;
    std::vector<QThread*> threads;  // the thread each report was received in

  private:
    void add(Report report) {
        reports.push_back(std::move(report));
        threads.push_back(QThread::currentThread());
    }
};

/// A path in the form the job takes it.
inline QString qpath(const std::string& path) {
    return text_from_native(path);
}

}  // namespace ostrivan::testing
