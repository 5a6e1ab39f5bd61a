#include "ui/run/run_controller.h"

#include <QWidget>

#include <utility>

#include "core/base/messages.h"
#include "job/path_text.h"
#include "ui/base/background.h"
#include "ui/base/message_box.h"
#include "ui/run/cautions.h"
#include "ui/run/desktop_notification.h"
#include "ui/run/progress_presenter.h"

namespace ostrivan {
namespace {

QString joined(const std::vector<std::string>& lines) {
    QStringList texts;
    for (const auto& line : lines) texts << text_from_native(line);
    return texts.join('\n');
}

}  // namespace

RunController::RunController(QWidget* window, ProgressPresenter* progress, Background& background,
                             ClipboardGuard& clipboard, core::MillisecondClock clock,
                             RunSeams seams)
    : QObject(window),
      window_(window),
      progress_(progress),
      background_(background),
      questions_(window, clipboard),
      clock_(std::move(clock)),
      seams_(std::move(seams)) {
    setObjectName("run_controller");
    if (!seams_.call_for_attention) {
        seams_.call_for_attention = [window](const QString& title, const QString& text) {
            call_for_attention(window, title, text);
        };
    }
}

RunController::~RunController() {
    if (job_) {
        job_->request_stop();
        job_->wait();
        delete job_;
    }
}

void RunController::set_state(State state) {
    const bool was_busy = busy();
    state_ = state;
    if (busy() != was_busy) Q_EMIT busy_changed(busy());
}

void RunController::start(const RunChoices& choices, const QString& password) {
    if (busy()) return;  // Enter in the password field while a run goes on
    switch (questions_.ask_about_choices(choices, password)) {
        case RunQuestions::Verdict::go_on:
            break;
        case RunQuestions::Verdict::refused:
            return;
        case RunQuestions::Verdict::passwords_differ:
            Q_EMIT password_to_retype();
            return;
    }
    if (!choices.shred) {
        launch(choices, secret_from_text(password));
        return;
    }
    // The deletion question says how many containers go and where deletion cannot reach:
    // the folders are walked and the file systems asked off the GUI thread, the window
    // busy meanwhile, as during a run.
    password_ = secret_from_text(password);
    set_state(State::preparing);
    progress_->set_status("Looking at the files to delete...");
    const std::uint64_t preparation = ++preparations_;
    background_.run<QString>(
        [paths = choices.paths, mode = choices.mode] { return deletion_note(paths, mode); },
        [this, choices, preparation](std::optional<QString> note) {
            const auto given_up = [&] {
                return state_ != State::preparing || preparation != preparations_;
            };
            if (given_up()) return;  // stopped
            const bool yes = questions_.confirm_deletion(note.value_or(QString()));
            // Stopped while the question was open (the window closed meanwhile): the
            // answer is for nobody, and the password is gone.
            if (given_up()) return;
            core::SecureBytes taken = std::move(password_);
            if (!yes) {
                set_state(State::idle);
                progress_->set_status("Ready");
                return;
            }
            launch(choices, std::move(taken));
        });
}

void RunController::launch(const RunChoices& choices, core::SecureBytes password) {
    set_state(State::running);
    stopping_ = false;
    progress_->begin();
    started_ms_ = clock_();
    // As asked: the run service itself leaves compression out of a decryption.
    const core::JobOptions options{choices.compress, choices.shred};
    auto* job = new CryptoWorker(choices.paths, std::move(password), choices.mode, options, this,
                                 seams_.timing);
    job_ = job;
    // One path for every event; the window decides nothing the events do not say.
    connect(job, &CryptoWorker::run_event, this, &RunController::show_progress_or_outcome,
            Qt::QueuedConnection);
    if (seams_.job_made) seams_.job_made(*job);
    job->start();
}

void RunController::stop() {
    if (state_ == State::preparing) {
        ++preparations_;  // what the look finds is for nobody
        password_ = core::SecureBytes();
        set_state(State::idle);
        progress_->set_status("Ready");
        return;
    }
    if (state_ != State::running || stopping_ || !job_ || !job_->running()) return;
    // The job abandons the file in hand (removing its partial output) and begins no
    // other; the outcome says what was done.
    stopping_ = true;
    job_->request_stop();
    progress_->set_status("Stopping...");
    progress_->hold_status(true);  // keep saying why it waits
}

void RunController::show_progress_or_outcome(const core::RunEvent& event) {
    progress_->show_event(event);
    if (event.kind != core::EventKind::completed) return;
    // The job goes once its thread has ended, which is at hand.
    if (auto* job = qobject_cast<CryptoWorker*>(sender())) job->deleteLater();
    if (event.outcome) show_outcome(*event.outcome);
    if (close_pending_) window_->close();
}

void RunController::show_outcome(const core::RunOutcome& outcome) {
    set_state(State::idle);
    stopping_ = false;
    progress_->hold_status(false);
    if (asking_to_close_) {  // the answer decides whether anybody reads the outcome
        held_outcome_ = std::make_shared<const core::RunOutcome>(outcome);
        return;
    }
    // A window that is closing, or was closed while this report was still on its way,
    // has nobody to read a box.
    if (close_pending_ || !window_->isVisible()) return;
    const bool success = outcome.success();
    const QString title = success ? "Success" : "Error";
    const QString message = text_from_native(core::completion_text(outcome));
    const QString summary = joined(core::outcome_summary(outcome));
    const QString details = text_from_native(core::outcome_details(outcome));
    // Somebody who went elsewhere during a long run hears that it ended.
    if (!window_->isActiveWindow() && clock_() - started_ms_ > LONG_RUN_MS) {
        seams_.call_for_attention(title, message);
    }
    show_message_box(window_, BoxStyle::light,
                     success ? QMessageBox::Information : QMessageBox::Critical, title, message, {},
                     QMessageBox::NoButton, details, summary);
    // What did not happen keeps the selection and the password, so the user can try
    // again.
    if (success) Q_EMIT succeeded();
    progress_->set_status("Ready");
    progress_->reset();
    Q_EMIT outcome_read();
}

bool RunController::confirm_stop_for_close() {
    asking_to_close_ = true;
    const bool stop =
        show_message_box(window_, BoxStyle::light, QMessageBox::Question, "Run in Progress",
                         "A run is in progress. Stop it and close?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    asking_to_close_ = false;
    // The run may have ended while the question was open; its outcome was held back.
    if (auto outcome = std::exchange(held_outcome_, nullptr); outcome && !stop) {
        show_outcome(*outcome);
    }
    return stop;
}

bool RunController::may_close() {
    // A run being prepared has touched nothing yet: it is given up.
    if (state_ == State::preparing) stop();
    // A job whose thread has ended has nothing left to stop, even while its completion
    // report is still on its way.
    const bool working = job_ && job_->running();
    if (!close_pending_ && working && state_ == State::running && !confirm_stop_for_close()) {
        return false;
    }
    if (job_ && job_->running()) {
        // The job abandons the file in hand (removing its partial output) and stops;
        // the window closes once its thread has ended.
        close_pending_ = true;
        job_->request_stop();
        progress_->set_status("Stopping before closing...");
        progress_->hold_status(true);  // keep saying why it waits
        return false;
    }
    return true;
}

}  // namespace ostrivan
