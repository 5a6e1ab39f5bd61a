#pragma once
// The window's run: the core's run service on a thread of its own, each of its events
// delivered to the GUI thread by one queued signal. The job decides nothing itself:
// what the run did is the core's outcome, carried by the last event.

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/mode.h"
#include "core/base/run_events.h"
#include "core/base/threads.h"
#include "core/crypto/secure_bytes.h"
#include "core/ops/file_context.h"

Q_DECLARE_METATYPE(ostrivan::core::RunEvent)

namespace ostrivan {

/// How a run is paced (the core's RunControl): the pause after each file and the clock
/// that times its bytes-done events; empty for the core's own. Tests pass their own.
struct RunTiming {
    std::function<void()> pause;
    core::MillisecondClock clock;
};

/// One run of the window. Its paths, password, mode and options are set at
/// construction and only read afterwards; it never touches widgets.
class CryptoWorker : public QObject {
    Q_OBJECT
  public:
    /// `paths` are the chosen paths as the file system's bytes; `password` is the
    /// password's UTF-8 bytes, taken over as they are and wiped as the run ends.
    CryptoWorker(std::vector<std::string> paths, core::SecureBytes password, core::Mode mode,
                 core::JobOptions options, QObject* parent = nullptr, RunTiming timing = {});
    /// Asks a run still going on to stop, and waits for its thread.
    ~CryptoWorker() override;
    CryptoWorker(const CryptoWorker&) = delete;
    CryptoWorker& operator=(const CryptoWorker&) = delete;

    /// Starts the run on its own thread. Where no thread can be started, the run ends at
    /// once: its `completed` event tells why.
    void start();
    /// True from `start` until the run's last event was sent.
    [[nodiscard]] bool running() const { return running_.load(); }
    /// Asks the run to stop at once: the file in hand is abandoned (its partial output
    /// removed, its input untouched, reported as "Interrupted") and no other file is
    /// begun. Safe to call from any thread and from a signal handler: it only stores to
    /// a lock-free atomic.
    void request_stop() { stop_ = true; }
    /// Waits for the run's thread to end.
    void wait() { thread_.join(); }

    [[nodiscard]] const std::vector<std::string>& paths() const { return paths_; }
    [[nodiscard]] core::Mode mode() const { return mode_; }
    [[nodiscard]] const core::JobOptions& options() const { return options_; }

  Q_SIGNALS:
    /// One event of the run, sent from the run's thread; the last is `completed`.
    void run_event(const ostrivan::core::RunEvent& event);

  private:
    void run();

    std::vector<std::string> paths_;
    core::SecureBytes password_;
    core::Mode mode_;
    core::JobOptions options_;
    RunTiming timing_;
    std::atomic<bool> stop_{false};
    static_assert(std::atomic<bool>::is_always_lock_free,
                  "request_stop is called from signal handlers");
    std::atomic<bool> running_{false};
    core::Threads thread_;  // last: joined before anything it uses goes
};

}  // namespace ostrivan
