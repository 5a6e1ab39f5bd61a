// The run: the questions before it, the job on its thread, its reports, its outcome,
// and closing the window while it goes on.

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "core/base/messages.h"
#include "ui/encryption_app.h"
#include "ui/message_box.h"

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
    file_in_hand_.clear();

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
    // The job is released only once its thread has ended.
    connect(job, &QThread::finished, job, &QObject::deleteLater);
    connect(job, &QThread::finished, this, [this] {
        if (close_pending_) close();
    });
    Q_EMIT run_started(job);
    job->start();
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
    status_label->setText(text);
    // The label's accessible name is its text: screen readers announce the change.
    QAccessibleEvent event(status_label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void EncryptionApp::update_progress(int percent, const QString& message) {
    progress_bar->setValue(percent);
    if (!close_pending_) set_status(message);  // keep saying why it waits
}

void EncryptionApp::note_report(const ProgressReport& report) {
    switch (report.kind) {
        case core::ReportKind::processing:
            file_in_hand_ = report.file;
            break;
        case core::ReportKind::failed:  // the operation names its file in the message
            failures_ << report.message;
            break;
        case core::ReportKind::failed_outside:  // "Error: {error}" names no file
            failures_ << report.file + ": " + report.reason;
            break;
        case core::ReportKind::warning:
        case core::ReportKind::complete:
            break;
    }
}

void EncryptionApp::update_file_progress(int index, int count, qint64 done, qint64 size) {
    // Moves the bar within the share of the file in hand; never backwards.
    const double file = size > 0 ? static_cast<double>(done) / static_cast<double>(size) : 0.0;
    const int percent = count > 0 ? static_cast<int>((index + file) / count * 100.0) : 0;
    if (percent > progress_bar->value() && percent <= 100) progress_bar->setValue(percent);
    const QString& text = progress_text_.update(index, count, done, size);
    progress_bar->setFormat(text.isEmpty() ? QString(DEFAULT_BAR_FORMAT) : text);
}

void EncryptionApp::reset_progress() {
    progress_text_.reset();
    progress_bar->setFormat(DEFAULT_BAR_FORMAT);
    progress_bar->setValue(0);
}

void EncryptionApp::set_progress_clock(MillisecondClock clock) {
    progress_text_ = RunProgressText(std::move(clock));
}

void EncryptionApp::process_finished(bool success, const QString& message) {
    set_run_controls_enabled(true);
    if (asking_to_close_) {  // the answer decides whether anybody reads the outcome
        held_outcome_.emplace(success, message);
        return;
    }
    const QStringList failures = std::exchange(failures_, {});
    // A window that is closing, or was closed while this report was still on its way,
    // has nobody to read a box.
    if (close_pending_ || !isVisible()) return;
    if (success && failures.isEmpty()) {
        show_message_box(this, BoxStyle::light, QMessageBox::Information, "Success", message);
        clear_files();
        password_input->clear();
        update_password_strength();
    } else {
        // Failed files keep the selection and the password, so the user can try again.
        show_message_box(this, BoxStyle::light, QMessageBox::Critical, "Error", message, {},
                         QMessageBox::NoButton, failures.join('\n'));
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
