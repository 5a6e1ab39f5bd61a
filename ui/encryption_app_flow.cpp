// The selection list, the recent-locations list and the password field.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include "ui/file_dialog.h"

namespace ostrivan {
namespace {

constexpr int MAX_RECENT_LOCATIONS = 10;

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
    const bool show = password_input->echoMode() == QLineEdit::Password;
    password_input->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    show_password_btn->setText(QString::fromUtf8(show ? "\U0001F512" : "\U0001F441"));
    show_password_btn->setChecked(show);
    show_password_btn->setAccessibleName(show ? "Hide password" : "Show password");
}

void EncryptionApp::select_files() {
    for (const auto& path : choose_paths(this, ChooserKind::files, "Select Files")) {
        add_to_selection(path);
    }
    update_files_display();
}

void EncryptionApp::select_folder() {
    for (const auto& path : choose_paths(this, ChooserKind::folder, "Select Folder")) {
        add_to_selection(path);
    }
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
    set_status("Ready");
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

}  // namespace ostrivan
