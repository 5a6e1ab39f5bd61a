#pragma once
// Fixtures for the job tests: a log of the events a job delivers, in arrival order.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThread>

#include <string>
#include <vector>

#include "core/base/messages.h"
#include "job/crypto_worker.h"
#include "job/path_text.h"
#include "support.h"

namespace ostrivan::testing {

/// Collects the events of `worker` through an ordinary connection to an object of the
/// thread that makes the log, so the events of a started job arrive queued.
class EventLog : public QObject {
  public:
    explicit EventLog(CryptoWorker& worker) {
        connect(&worker, &CryptoWorker::run_event, this, [this](const core::RunEvent& event) {
            events.push_back(event);
            threads.push_back(QThread::currentThread());
        });
    }

    /// The progress lines of the events so far, as "[n%] message".
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& event : events) {
            if (const auto line = core::progress_line(event)) {
                std::string text = "[";
                text.append(std::to_string(line->percent)).append("%] ").append(line->message);
                out.push_back(std::move(text));
            }
        }
        return out;
    }
    /// Processes events until the run's last event arrived, or a minute passed.
    bool wait_for_completion() {
        for (int i = 0; i < 60000 && !completed(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!completed()) QThread::msleep(1);
        }
        return completed();
    }
    bool completed() const {
        return !events.empty() && events.back().kind == core::EventKind::completed;
    }

    std::vector<core::RunEvent> events;
    std::vector<QThread*> threads;  // the thread each event was received in
};

/// A path in the form the window keeps it.
inline QString qpath(const std::string& path) {
    return text_from_native(path);
}

}  // namespace ostrivan::testing
