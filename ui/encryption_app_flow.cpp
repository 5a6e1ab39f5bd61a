// The selection list, the recent-locations list and the run with its reports.

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QUrl>

#include "ui/encryption_app.h"
#include "ui/message_box.h"

namespace ostrivan {
namespace {

constexpr int MAX_RECENT_LOCATIONS = 10;

/// Qt decodes a file name that is not valid in the file system's encoding with
/// replacement characters; such a text names some other file (or none), so the job
/// gets a path that cannot exist and reports it like any missing path.
QString path_for_job(const QString& path) {
    return path.contains(QChar::ReplacementCharacter) ? QString() : path;
}

}  // namespace

void EncryptionApp::load_recent_files() {
    recent_locations = settings->value("recent_locations", QStringList()).toStringList();
    if (recent_locations.size() > MAX_RECENT_LOCATIONS) {
        recent_locations = recent_locations.mid(0, MAX_RECENT_LOCATIONS);
    }
}

void EncryptionApp::add_recent_location(const QString& path) {
    recent_locations.removeAll(path);
    recent_locations.prepend(path);
    recent_locations = recent_locations.mid(0, MAX_RECENT_LOCATIONS);
    settings->setValue("recent_locations", recent_locations);
    settings->sync();
}

void EncryptionApp::add_to_selection(const QString& path) {
    if (path.isEmpty() || files_to_process.contains(path)) return;
    files_to_process.append(path);
    add_recent_location(path);
}

void EncryptionApp::update_options_visibility() {
    compress_check->setEnabled(encrypt_radio->isChecked());
}

void EncryptionApp::toggle_password_visibility() {
    if (password_input->echoMode() == QLineEdit::Password) {
        password_input->setEchoMode(QLineEdit::Normal);
        show_password_btn->setText(QString::fromUtf8("\U0001F512"));
    } else {
        password_input->setEchoMode(QLineEdit::Password);
        show_password_btn->setText(QString::fromUtf8("\U0001F441"));
    }
}

void EncryptionApp::select_files() {
    const QStringList chosen = QFileDialog::getOpenFileNames(this, "Select Files");
    for (const auto& path : chosen) add_to_selection(path);
    update_files_display();
}

void EncryptionApp::select_folder() {
    add_to_selection(QFileDialog::getExistingDirectory(this, "Select Folder"));
    update_files_display();
}

void EncryptionApp::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void EncryptionApp::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) add_to_selection(url.toLocalFile());
    update_files_display();
}

void EncryptionApp::clear_files() {
    files_to_process.clear();
    update_files_display();
    status_label->setText("Ready");
    progress_bar->setValue(0);
}

void EncryptionApp::update_files_display() {
    if (files_to_process.isEmpty()) {
        files_display->setPlainText("No files selected");
        return;
    }
    QStringList lines;
    for (const auto& path : files_to_process) {
        const QFileInfo info(path);
        lines << info.fileName() + (info.isFile() ? "" : "/");
    }
    files_display->setPlainText(lines.join('\n'));
}

void EncryptionApp::start_process() {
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
    if (password.toUcs4().size() < 8 &&
        show_message_box(this, BoxStyle::light, QMessageBox::Question, "Weak Password",
                         "Password is shorter than 8 characters. Continue anyway?",
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const JobMode mode = encrypt_radio->isChecked() ? JobMode::encrypt : JobMode::decrypt;
    if (shred_check->isChecked() &&
        show_message_box(this, BoxStyle::light, QMessageBox::Warning, "Confirm Secure Deletion",
                         "Original files will be securely deleted and cannot be recovered. "
                         "Continue?",
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const JobOptions options{compress_check->isChecked() && mode == JobMode::encrypt,
                             shred_check->isChecked()};
    set_run_controls_enabled(false);
    progress_bar->setValue(0);

    QStringList files;
    for (const auto& path : files_to_process) files << path_for_job(path);
    auto* job = new CryptoWorker(files, password, mode, options, this);
    worker = job;
    connect(job, &CryptoWorker::progress, this, &EncryptionApp::update_progress,
            Qt::QueuedConnection);
    connect(job, &CryptoWorker::finished, this, &EncryptionApp::process_finished,
            Qt::QueuedConnection);
    connect(job, &CryptoWorker::file_progress, this, &EncryptionApp::show_file_progress,
            Qt::QueuedConnection);
    // The job is released only once its thread has ended.
    connect(job, &QThread::finished, job, &QObject::deleteLater);
    connect(job, &QThread::finished, this, [this] {
        if (close_pending_) close();
    });
    job->start();
}

void EncryptionApp::set_run_controls_enabled(bool enabled) {
    for (auto* button : {process_btn, select_files_btn, select_folder_btn, clear_btn}) {
        button->setEnabled(enabled);
    }
}

void EncryptionApp::update_progress(int percent, const QString& message) {
    progress_bar->setValue(percent);
    if (!close_pending_) status_label->setText(message);  // keep saying why it waits
}

void EncryptionApp::show_file_progress(int index, int count, qint64 done, qint64 size) {
    // Moves the bar within the share of the file in hand; never backwards.
    const double file = size > 0 ? static_cast<double>(done) / static_cast<double>(size) : 0.0;
    const int percent = static_cast<int>((index + file) / count * 100.0);
    if (percent > progress_bar->value() && percent <= 100) progress_bar->setValue(percent);
}

void EncryptionApp::process_finished(bool success, const QString& message) {
    set_run_controls_enabled(true);
    // A window that is closing, or was closed while this report was still on its way,
    // has nobody to read a box.
    if (close_pending_ || !isVisible()) return;
    if (success) {
        show_message_box(this, BoxStyle::light, QMessageBox::Information, "Success", message);
        clear_files();
        password_input->clear();
        update_password_strength();
    } else {
        show_message_box(this, BoxStyle::light, QMessageBox::Critical, "Error", message);
    }
    status_label->setText("Ready");
    progress_bar->setValue(0);
}

void EncryptionApp::closeEvent(QCloseEvent* event) {
    if (worker && worker->isRunning()) {
        // The job abandons the file in hand (removing its partial output) and stops;
        // the window closes once its thread has ended.
        close_pending_ = true;
        worker->request_stop();
        status_label->setText("Stopping before closing...");
        event->ignore();
        return;
    }
    save_settings();
    event->accept();
}

}  // namespace ostrivan
