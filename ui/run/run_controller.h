#pragma once
// A run from the window: its questions asked (RunQuestions), what the deletion question
// tells looked at off the GUI thread, the job on its thread and its lifetime, its events
// handed to the progress presenter, the outcome box, and stopping it (Stop, Esc, or the
// window closed during it). Whether the window is busy with a run is known here and
// nowhere else.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/run_events.h"
#include "core/crypto/secure_bytes.h"
#include "job/crypto_worker.h"
#include "ui/run/run_questions.h"

class QWidget;

namespace ostrivan {

class Background;
class ClipboardGuard;
class ProgressPresenter;

/// A run that ends while the window is not active after this long asks for attention.
inline constexpr qint64 LONG_RUN_MS = 10'000;

/// What tests and tools steer in the runs of a window, given to its run controller when it
/// is made; the program leaves each empty.
struct RunSeams {
    /// What a long run that ended while the window was not active does with the outcome's
    /// title and text; empty for `call_for_attention` on the window.
    std::function<void(const QString& title, const QString& text)> call_for_attention;
    /// Called with each job, made and connected, before it starts: a test follows and
    /// holds a run through the job's own signals.
    std::function<void(CryptoWorker& job)> job_made;
    /// The pace of each run (the core's pause after a file and the clock of its
    /// bytes-done events).
    RunTiming timing;
};

class RunController : public QObject {
    Q_OBJECT
  public:
    /// Boxes and questions show over `window`, which is closed again once a run it was
    /// closed during has stopped; a password copied from a question goes on the clipboard
    /// through `clipboard`. `clock` times the length of a run; the disk is looked at
    /// through `background`.
    RunController(QWidget* window, ProgressPresenter* progress, Background& background,
                  ClipboardGuard& clipboard, core::MillisecondClock clock, RunSeams seams);
    /// A run still going on (the window is being destroyed without closing) abandons
    /// the file in hand; the job goes only once its thread has ended.
    ~RunController() override;

    /// Asks what must be asked before `choices` (RunQuestions), then starts the run with
    /// `password`, made bytes in memory that wipes itself. With secure deletion, what the
    /// deletion question tells is looked at first, off the GUI thread, the window busy
    /// meanwhile. Does nothing while the window is busy with a run.
    void start(const RunChoices& choices, const QString& password);
    /// Whether a run is being prepared or goes on.
    [[nodiscard]] bool busy() const { return state_ != State::idle; }
    /// Stops what goes on, as closing the window does but with the outcome shown: a run
    /// abandons the file in hand (its input kept) and begins no other; a run being
    /// prepared is given up. Nothing when the window is not busy.
    void stop();
    /// Whether the window may close now. During a run it asks whether to stop it; when
    /// the answer is yes, the run is stopped and the window is closed once it has.
    [[nodiscard]] bool may_close();

    /// Shows an event of the run in hand, and at its completion the outcome.
    void show_progress_or_outcome(const core::RunEvent& event);

  Q_SIGNALS:
    /// The window became busy with a run (true: being prepared, then going on) or free
    /// again (false).
    void busy_changed(bool busy);
    /// The Success box was read: what was chosen is done.
    void succeeded();
    /// The password typed again did not match: it is to be typed anew.
    void password_to_retype();
    /// The outcome box of a run, Success or Error, was read.
    void outcome_read();

  private:
    enum class State { idle, preparing, running };

    void set_state(State state);
    /// Starts the job over `choices` with `password`.
    void launch(const RunChoices& choices, core::SecureBytes password);
    void show_outcome(const core::RunOutcome& outcome);
    [[nodiscard]] bool confirm_stop_for_close();

    QWidget* window_;
    ProgressPresenter* progress_;
    Background& background_;
    RunQuestions questions_;
    QPointer<CryptoWorker> job_;
    core::MillisecondClock clock_;
    RunSeams seams_;
    State state_ = State::idle;
    std::uint64_t preparations_ = 0;  // the latest run being prepared
    core::SecureBytes password_;      // of the run being prepared
    qint64 started_ms_ = 0;
    bool stopping_ = false;       // Stop was asked of the run in hand
    bool close_pending_ = false;  // the window closes once the job has stopped
    bool asking_to_close_ = false;
    std::shared_ptr<const core::RunOutcome> held_outcome_;  // arrived while asking
};

}  // namespace ostrivan
