#include "ui/run_controller.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

#include "core/base/messages.h"
#include "job/path_text.h"
#include "ui/cautions.h"
#include "ui/desktop_notification.h"
#include "ui/message_box.h"
#include "ui/password_strength.h"
#include "ui/progress_presenter.h"

namespace ostrivan {
namespace {

QString joined(const std::vector<std::string>& lines) {
    QStringList texts;
    for (const auto& line : lines) texts << text_from_native(line);
    return texts.join('\n');
}

}  // namespace

RunController::RunController(QWidget* window, ProgressPresenter* progress)
    : QObject(window),
      window_(window),
      progress_(progress),
      clock_(core::steady_milliseconds),
      attention_call_([window](const QString& title, const QString& text) {
          call_for_attention(window, title, text);
      }) {
    setObjectName("run_controller");
}

RunController::~RunController() {
    if (job_) {
        job_->request_stop();
        job_->wait();
        delete job_;
    }
}

void RunController::set_clock(core::MillisecondClock clock) {
    clock_ = clock;
    progress_->set_clock(std::move(clock));
}

bool RunController::asked_before(const RunRequest& request, const QString& password) {
    if (request.paths.empty()) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "No Files",
                         "Please select files or folders to process.");
        return false;
    }
    if (password.isEmpty()) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "No Password",
                         "Please enter a password.");
        return false;
    }
    // Enter answers No to both questions: it never goes on with a weak password or a
    // destructive choice.
    if (code_point_count(password) < 8 &&
        show_message_box(window_, BoxStyle::light, QMessageBox::Question, "Weak Password",
                         "Password is shorter than 8 characters. Continue anyway?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    // A mistyped hidden password would lock the containers for good once the originals
    // are deleted: it is typed a second time. One shown in clear has been seen.
    if (request.mode == core::Mode::encrypt && request.shred && request.password_hidden &&
        !confirm_password(password)) {
        return false;
    }
    return !request.shred ||
           show_message_box(window_, BoxStyle::light, QMessageBox::Warning,
                            "Confirm Secure Deletion",
                            "Original files will be securely deleted and cannot be recovered. "
                            "Continue?",
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QString(),
                            deletion_note(request.paths, request.mode)) == QMessageBox::Yes;
}

void RunController::start(const RunRequest& request, const QString& password) {
    if (running_) return;  // Enter in the password field while a run goes on
    if (!asked_before(request, password)) return;
    running_ = true;
    Q_EMIT running_changed(true);
    progress_->begin();
    started_ms_ = clock_();

    const core::JobOptions options{request.compress, request.shred};
    auto* job =
        new CryptoWorker(request.paths, secret_from_text(password), request.mode, options, this);
    job_ = job;
    // One path for every event; the window decides nothing the events do not say.
    connect(job, &CryptoWorker::run_event, this, &RunController::follow, Qt::QueuedConnection);
    Q_EMIT run_started(job);
    job->start();
}

bool RunController::confirm_password(const QString& password) {
    QDialog dialog(window_);
    dialog.setObjectName("confirm_password_dialog");
    dialog.setWindowTitle("Confirm Password");
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(
        "Type the password again. The original files will be deleted, "
        "and only this password opens the containers.");
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* again = new QLineEdit;
    again->setObjectName("confirm_password_input");
    again->setEchoMode(QLineEdit::Password);
    again->setAccessibleName("Password again");
    label->setBuddy(again);
    layout->addWidget(again);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    again->setFocus();

    const bool answered = dialog.exec() == QDialog::Accepted;
    const bool same = answered && again->text() == password;
    again->clear();
    if (answered && !same) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "Confirm Password",
                         "Passwords do not match");
    }
    return same;
}

void RunController::follow(const core::RunEvent& event) {
    progress_->follow(event);
    if (event.kind != core::EventKind::completed) return;
    // The job goes once its thread has ended, which is at hand.
    if (auto* job = qobject_cast<CryptoWorker*>(sender())) job->deleteLater();
    if (event.outcome) show_outcome(*event.outcome);
    if (close_pending_) window_->close();
}

void RunController::show_outcome(const core::RunOutcome& outcome) {
    running_ = false;
    Q_EMIT running_changed(false);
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
    if (!window_->isActiveWindow() && clock_() - started_ms_ > LONG_RUN_MS && attention_call_) {
        attention_call_(title, message);
    }
    show_message_box(window_, BoxStyle::light,
                     success ? QMessageBox::Information : QMessageBox::Critical, title, message, {},
                     QMessageBox::NoButton, details, summary);
    // What did not happen keeps the selection and the password, so the user can try
    // again.
    if (success) Q_EMIT succeeded();
    progress_->set_status("Ready");
    progress_->reset();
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
    // A job whose thread has ended has nothing left to stop, even while its completion
    // report is still on its way.
    const bool working = job_ && job_->running();
    if (!close_pending_ && working && running_ && !confirm_stop_for_close()) return false;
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
