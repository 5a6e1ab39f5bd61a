// The run: the questions before it, the job on its thread, its reports, its outcome,
// and closing the window while it goes on.

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/base/messages.h"
#include "job/path_text.h"
#include "ui/announcer.h"
#include "ui/cautions.h"
#include "ui/encryption_app.h"
#include "ui/message_box.h"
#include "ui/password_strength.h"
#include "ui/status_line.h"

namespace ostrivan {
namespace {

const char DEFAULT_BAR_FORMAT[] = "%p%";

/// Qt decodes a file name that is not valid in the file system's encoding with
/// replacement characters; such a text names some other file (or none), so the job
/// gets a path that cannot exist and reports it like any missing path.
std::string path_for_job(const QString& path) {
    return path.contains(QChar::ReplacementCharacter) ? std::string() : native_from_text(path);
}

QString joined(const std::vector<std::string>& lines) {
    QStringList texts;
    for (const auto& line : lines) texts << text_from_native(line);
    return texts.join('\n');
}

}  // namespace

void EncryptionApp::start_process() {
    if (run_in_progress()) return;  // Enter in the password field while a run goes on
    if (files_to_process.isEmpty()) {
        show_message_box(this, BoxStyle::light, QMessageBox::Warning, "No Files",
                         "Please select files or folders to process.");
        return;
    }
    const QString password = password_input->text();
    if (password.isEmpty()) {
        show_message_box(this, BoxStyle::light, QMessageBox::Warning, "No Password",
                         "Please enter a password.");
        return;
    }
    // Enter answers No to both questions: it never goes on with a weak password or a
    // destructive choice.
    if (code_point_count(password) < 8 &&
        show_message_box(this, BoxStyle::light, QMessageBox::Question, "Weak Password",
                         "Password is shorter than 8 characters. Continue anyway?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const core::Mode mode = encrypt_radio->isChecked() ? core::Mode::encrypt : core::Mode::decrypt;
    // A mistyped hidden password would lock the containers for good once the originals
    // are deleted: it is typed a second time. One shown in clear has been seen.
    if (mode == core::Mode::encrypt && shred_check->isChecked() &&
        password_input->echoMode() != QLineEdit::Normal && !confirm_password(password)) {
        return;
    }
    if (shred_check->isChecked() &&
        show_message_box(this, BoxStyle::light, QMessageBox::Warning, "Confirm Secure Deletion",
                         "Original files will be securely deleted and cannot be recovered. "
                         "Continue?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QString(),
                         deletion_note(files_to_process, mode)) != QMessageBox::Yes) {
        return;
    }
    const core::JobOptions options{compress_check->isChecked() && mode == core::Mode::encrypt,
                                   shred_check->isChecked()};
    set_run_controls_enabled(false);
    reset_progress();
    file_spoken_ms_.reset();
    run_started_ms_ = clock_();
    run_mode_ = mode;

    std::vector<std::string> paths;
    for (const auto& path : files_to_process) paths.push_back(path_for_job(path));
    auto* job = new CryptoWorker(std::move(paths), secret_from_text(password), mode, options, this);
    worker = job;
    // One path for every event; the window decides nothing the events do not say.
    connect(job, &CryptoWorker::run_event, this, &EncryptionApp::follow_run, Qt::QueuedConnection);
    Q_EMIT run_started(job);
    job->start();
}

bool EncryptionApp::confirm_password(const QString& password) {
    QDialog dialog(this);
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
        show_message_box(this, BoxStyle::light, QMessageBox::Warning, "Confirm Password",
                         "Passwords do not match");
    }
    return same;
}

bool EncryptionApp::run_in_progress() const {
    return !process_btn->isEnabled();
}

void EncryptionApp::set_run_controls_enabled(bool enabled) {
    // Nothing that cannot change a run once it has begun stays open to change. Paths
    // still join the selection for the next run, from a recent location as by a drop.
    for (QWidget* control : std::initializer_list<QWidget*>{
             process_btn, select_files_btn, select_folder_btn, clear_btn, encrypt_radio,
             decrypt_radio, password_input, show_password_btn, generate_pwd_btn, compress_check,
             shred_check}) {
        control->setEnabled(enabled);
    }
    // Compression is there for encryption only.
    if (enabled) update_options_visibility();
}

void EncryptionApp::set_status(const QString& text) {
    // Its accessible name is its text; the whole text stays there when the line elides it.
    status_label->set_message(text);
}

void EncryptionApp::update_progress(int percent, const QString& message) {
    progress_bar->setValue(percent);
    if (!close_pending_) set_status(message);  // keep saying why it waits
}

void EncryptionApp::speak_file_in_hand(const QString& message) {
    // Often enough to follow a long run, rarely enough not to drown everything else.
    const qint64 now = clock_();
    if (file_spoken_ms_ && now - *file_spoken_ms_ < SPOKEN_FILE_INTERVAL_MS) return;
    file_spoken_ms_ = now;
    announcer_->announce(message);
}

void EncryptionApp::follow_run(const core::RunEvent& event) {
    progress_.update(event);
    if (const auto line = core::progress_line(event)) {
        const QString message = text_from_native(line->message);
        update_progress(line->percent, message);
        if (event.kind == core::EventKind::file_started) speak_file_in_hand(message);
    }
    switch (event.kind) {
        case core::EventKind::bytes_done: {
            // Moves the bar within the share of the file in hand; never backwards.
            const int percent = progress_.percent();
            if (percent > progress_bar->value()) progress_bar->setValue(percent);
            break;
        }
        case core::EventKind::completed:
            // The job goes once its thread has ended, which is at hand.
            if (auto* job = qobject_cast<CryptoWorker*>(sender())) job->deleteLater();
            if (event.outcome) process_finished(*event.outcome);
            if (close_pending_) close();
            return;
        default:
            break;
    }
    const QString text = QString::fromStdString(progress_.text());
    progress_bar->setFormat(text.isEmpty() ? QString(DEFAULT_BAR_FORMAT) : text);
    sync_bar_description();
}

void EncryptionApp::sync_bar_description() {
    // Screen readers get what the bar shows: its percentage, or where the run stands.
    const QString shown = progress_bar->text();
    const QString text = shown.isEmpty() ? QString("No run in progress") : shown;
    if (progress_bar->accessibleDescription() != text) progress_bar->setAccessibleDescription(text);
}

void EncryptionApp::reset_progress() {
    progress_.reset();
    progress_bar->setFormat(DEFAULT_BAR_FORMAT);
    progress_bar->setValue(0);
    sync_bar_description();
}

void EncryptionApp::set_progress_clock(core::MillisecondClock clock) {
    clock_ = clock;
    progress_ = core::RunProgress(std::move(clock));
}

void EncryptionApp::set_attention_call(AttentionCall call) {
    attention_call_ = std::move(call);
}

void EncryptionApp::process_finished(const core::RunOutcome& outcome) {
    set_run_controls_enabled(true);
    if (asking_to_close_) {  // the answer decides whether anybody reads the outcome
        held_outcome_ = std::make_shared<const core::RunOutcome>(outcome);
        return;
    }
    // A window that is closing, or was closed while this report was still on its way,
    // has nobody to read a box.
    if (close_pending_ || !isVisible()) return;
    const bool success = outcome.success();
    const QString title = success ? "Success" : "Error";
    const QString message = text_from_native(core::completion_text(outcome));
    const QString summary = joined(core::outcome_summary(outcome));
    const QString details = text_from_native(core::outcome_details(outcome));
    // Somebody who went elsewhere during a long run hears that it ended.
    if (!isActiveWindow() && clock_() - run_started_ms_ > LONG_RUN_MS && attention_call_) {
        attention_call_(title, message);
    }
    if (success) {
        show_message_box(this, BoxStyle::light, QMessageBox::Information, title, message, {},
                         QMessageBox::NoButton, details, summary);
        clear_files();
        password_input->clear();
        update_password_strength();
    } else {
        // What did not happen keeps the selection and the password, so the user can try
        // again.
        show_message_box(this, BoxStyle::light, QMessageBox::Critical, title, message, {},
                         QMessageBox::NoButton, details, summary);
    }
    set_status("Ready");
    reset_progress();
}

bool EncryptionApp::confirm_stop_for_close() {
    asking_to_close_ = true;
    const bool stop =
        show_message_box(this, BoxStyle::light, QMessageBox::Question, "Run in Progress",
                         "A run is in progress. Stop it and close?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    asking_to_close_ = false;
    // The run may have ended while the question was open; its outcome was held back.
    if (auto outcome = std::exchange(held_outcome_, nullptr); outcome && !stop) {
        process_finished(*outcome);
    }
    return stop;
}

void EncryptionApp::closeEvent(QCloseEvent* event) {
    // A job whose thread has ended has nothing left to stop, even while its completion
    // report is still on its way.
    const bool working = worker && worker->running();
    if (!close_pending_ && working && run_in_progress() && !confirm_stop_for_close()) {
        event->ignore();
        return;
    }
    if (worker && worker->running()) {
        // The job abandons the file in hand (removing its partial output) and stops;
        // the window closes once its thread has ended.
        close_pending_ = true;
        worker->request_stop();
        set_status("Stopping before closing...");
        event->ignore();
        return;
    }
    save_settings();
    event->accept();
}

}  // namespace ostrivan
