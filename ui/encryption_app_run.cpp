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

#include "ui/announcer.h"
#include "ui/encryption_app.h"
#include "ui/message_box.h"
#include "ui/status_line.h"

namespace ostrivan {
namespace {

const char DEFAULT_BAR_FORMAT[] = "%p%";

/// Qt decodes a file name that is not valid in the file system's encoding with
/// replacement characters; such a text names some other file (or none), so the job
/// gets a path that cannot exist and reports it like any missing path.
QString path_for_job(const QString& path) {
    return path.contains(QChar::ReplacementCharacter) ? QString() : path;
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
    if (password.toUcs4().size() < 8 &&
        show_message_box(this, BoxStyle::light, QMessageBox::Question, "Weak Password",
                         "Password is shorter than 8 characters. Continue anyway?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const JobMode mode = encrypt_radio->isChecked() ? JobMode::encrypt : JobMode::decrypt;
    // A mistyped hidden password would lock the containers for good once the originals
    // are deleted: it is typed a second time. One shown in clear has been seen.
    if (mode == JobMode::encrypt && shred_check->isChecked() &&
        password_input->echoMode() != QLineEdit::Normal && !confirm_password(password)) {
        return;
    }
    if (shred_check->isChecked() &&
        show_message_box(this, BoxStyle::light, QMessageBox::Warning, "Confirm Secure Deletion",
                         "Original files will be securely deleted and cannot be recovered. "
                         "Continue?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const JobOptions options{compress_check->isChecked() && mode == JobMode::encrypt,
                             shred_check->isChecked()};
    set_run_controls_enabled(false);
    reset_progress();
    failures_.clear();
    file_spoken_ms_.reset();
    run_started_ms_ = clock_();

    QStringList files;
    for (const auto& path : files_to_process) files << path_for_job(path);
    auto* job = new CryptoWorker(files, password, mode, options, this);
    worker = job;
    connect(job, &CryptoWorker::progress, this, &EncryptionApp::update_progress,
            Qt::QueuedConnection);
    connect(job, &CryptoWorker::progress_report, this, &EncryptionApp::note_report,
            Qt::QueuedConnection);
    connect(job, &CryptoWorker::finished, this, &EncryptionApp::process_finished,
            Qt::QueuedConnection);
    connect(job, &CryptoWorker::file_progress, this, &EncryptionApp::update_file_progress,
            Qt::QueuedConnection);
    connect(job, &CryptoWorker::run_sized, this, &EncryptionApp::update_run_size,
            Qt::QueuedConnection);
    // The job is released only once its thread has ended.
    connect(job, &QThread::finished, job, &QObject::deleteLater);
    connect(job, &QThread::finished, this, [this] {
        if (close_pending_) close();
    });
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
    for (auto* button : {process_btn, select_files_btn, select_folder_btn, clear_btn}) {
        button->setEnabled(enabled);
    }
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

void EncryptionApp::note_report(const ProgressReport& report) {
    switch (report.kind) {
        case core::ReportKind::processing:
            speak_file_in_hand(report.message);
            break;
        case core::ReportKind::failed:
        case core::ReportKind::failed_outside:
            failures_ << FileFailure{report.reason, report.file};
            break;
        case core::ReportKind::folder_unread:
            failures_ << FileFailure{report.reason, report.file, true};
            break;
        case core::ReportKind::warning:
        case core::ReportKind::complete:
            break;
    }
}

void EncryptionApp::update_file_progress(int index, int count, qint64 done, qint64 size) {
    // Moves the bar within the share of the file in hand; never backwards.
    const int percent = run_percent(index, count, done, size);
    if (percent > progress_bar->value()) progress_bar->setValue(percent);
    const QString& text = progress_text_.update(index, count, done, size);
    progress_bar->setFormat(text.isEmpty() ? QString(DEFAULT_BAR_FORMAT) : text);
    sync_bar_description();
}

void EncryptionApp::update_run_size(const RunSize& size) {
    progress_text_.set_run_bytes(size.bytes);
}

void EncryptionApp::sync_bar_description() {
    // Screen readers get what the bar shows: its percentage, or where the run stands.
    const QString shown = progress_bar->text();
    const QString text = shown.isEmpty() ? QString("No run in progress") : shown;
    if (progress_bar->accessibleDescription() != text) progress_bar->setAccessibleDescription(text);
}

void EncryptionApp::reset_progress() {
    progress_text_.reset();
    progress_bar->setFormat(DEFAULT_BAR_FORMAT);
    progress_bar->setValue(0);
    sync_bar_description();
}

void EncryptionApp::set_progress_clock(MillisecondClock clock) {
    clock_ = clock;
    progress_text_ = RunProgressText(std::move(clock));
}

void EncryptionApp::set_attention_call(AttentionCall call) {
    attention_call_ = std::move(call);
}

void EncryptionApp::process_finished(bool success, const QString& message) {
    set_run_controls_enabled(true);
    if (asking_to_close_) {  // the answer decides whether anybody reads the outcome
        held_outcome_.emplace(success, message);
        return;
    }
    const QList<FileFailure> failures = std::exchange(failures_, {});
    // A window that is closing, or was closed while this report was still on its way,
    // has nobody to read a box.
    if (close_pending_ || !isVisible()) return;
    const bool all_succeeded = success && failures.isEmpty();
    const QString title = all_succeeded ? "Success" : "Error";
    // Somebody who went elsewhere during a long run hears that it ended.
    if (!isActiveWindow() && clock_() - run_started_ms_ > LONG_RUN_MS && attention_call_) {
        attention_call_(title, message);
    }
    if (all_succeeded) {
        show_message_box(this, BoxStyle::light, QMessageBox::Information, title, message);
        clear_files();
        password_input->clear();
        update_password_strength();
    } else {
        // Failed files keep the selection and the password, so the user can try again.
        show_message_box(this, BoxStyle::light, QMessageBox::Critical, title, message, {},
                         QMessageBox::NoButton, group_failures(failures),
                         all_authentication_failures(failures) ? CHECK_THE_PASSWORD : QString());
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
    if (auto outcome = std::exchange(held_outcome_, std::nullopt); outcome && !stop) {
        process_finished(outcome->first, outcome->second);
    }
    return stop;
}

void EncryptionApp::closeEvent(QCloseEvent* event) {
    // A job whose thread has ended has nothing left to stop, even while its completion
    // report is still on its way.
    const bool working = worker && worker->isRunning();
    if (!close_pending_ && working && run_in_progress() && !confirm_stop_for_close()) {
        event->ignore();
        return;
    }
    if (worker && worker->isRunning()) {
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
