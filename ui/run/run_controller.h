#pragma once
// A run from the window: its questions asked (RunQuestions), the job on its thread and
// its lifetime, its events handed to the progress presenter, the outcome box, and
// stopping the run when the window is closed during it. Whether a run is in progress is
// known here and nowhere else.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/run_events.h"
#include "job/crypto_worker.h"
#include "ui/run/run_questions.h"

class QWidget;

namespace ostrivan {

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
    /// through `clipboard`. `clock` times the length of a run.
    RunController(QWidget* window, ProgressPresenter* progress, ClipboardGuard& clipboard,
                  core::MillisecondClock clock, RunSeams seams);
    /// A run still going on (the window is being destroyed without closing) abandons
    /// the file in hand; the job goes only once its thread has ended.
    ~RunController() override;

    /// Asks what must be asked before `choices` (RunQuestions), then starts the run with
    /// `password`, made bytes in memory that wipes itself. Does nothing during a run.
    void start(const RunChoices& choices, const QString& password);
    [[nodiscard]] bool running() const { return running_; }
    /// Whether the window may close now. During a run it asks whether to stop it; when
    /// the answer is yes, the run is stopped and the window is closed once it has.
    [[nodiscard]] bool may_close();

    /// Shows an event of the run in hand, and at its completion the outcome.
    void show_progress_or_outcome(const core::RunEvent& event);

  Q_SIGNALS:
    /// A run began (true) or ended (false).
    void running_changed(bool running);
    /// The Success box was read: what was chosen is done.
    void succeeded();
    /// The outcome box of a run, Success or Error, was read.
    void outcome_read();

  private:
    /// Asks the questions before a run (RunQuestions, and the deletion); whether every
    /// answer lets it start.
    [[nodiscard]] bool questions_allow_run(const RunChoices& choices, const QString& password);
    void show_outcome(const core::RunOutcome& outcome);
    [[nodiscard]] bool confirm_stop_for_close();

    QWidget* window_;
    ProgressPresenter* progress_;
    RunQuestions questions_;
    QPointer<CryptoWorker> job_;
    core::MillisecondClock clock_;
    RunSeams seams_;
    qint64 started_ms_ = 0;
    bool running_ = false;
    bool close_pending_ = false;  // the window closes once the job has stopped
    bool asking_to_close_ = false;
    std::shared_ptr<const core::RunOutcome> held_outcome_;  // arrived while asking
};

}  // namespace ostrivan
