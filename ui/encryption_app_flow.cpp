// The selection list, the recent-locations list and the password field.

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "core/io/walk.h"
#include "job/path_text.h"
#include "ui/encryption_app.h"
#include "ui/file_dialog.h"

namespace ostrivan {
namespace {

constexpr int MAX_RECENT_LOCATIONS = 10;

/// Whether `path` is a regular file that begins with a container's magic "OSV1". Opened
/// without blocking, so a named pipe given as a path cannot hold the window up.
bool starts_with_container_magic(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    std::array<char, 4> magic{};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool read_all =
        regular && ::read(fd, magic.data(), magic.size()) == static_cast<ssize_t>(magic.size());
    ::close(fd);
    return read_all && std::string_view(magic.data(), magic.size()) == "OSV1";
}

/// Whether every file `paths` stand for is a container: a chosen file by its first bytes;
/// a folder by its files as a run's walk takes them, its names ending in ".enc" only (and
/// at least one). False when they stand for no file at all.
bool all_containers(const QStringList& paths) {
    bool any = false;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            if (!starts_with_container_magic(path)) return false;
            any = true;
            continue;
        }
        const std::string native = native_from_text(path);
        core::FileList plain, containers;
        (void)plain.add(native, core::Mode::encrypt);
        if (!plain.empty()) return false;
        (void)containers.add(native, core::Mode::decrypt);
        any = any || !containers.empty();
    }
    return any;
}

}  // namespace

void EncryptionApp::load_recent_files() {
    recent_locations = settings->value("recent_locations", QStringList()).toStringList();
    if (recent_locations.size() > MAX_RECENT_LOCATIONS) {
        recent_locations = recent_locations.mid(0, MAX_RECENT_LOCATIONS);
    }
}

void EncryptionApp::choose_mode_for(const QStringList& first_chosen) {
    (all_containers(first_chosen) ? decrypt_radio : encrypt_radio)->setChecked(true);
}

QStringList EncryptionApp::join_selection(const QStringList& paths) {
    const bool was_empty = files_to_process.isEmpty();
    QStringList added;
    for (const QString& path : paths) {
        if (path.isEmpty() || selected_paths.contains(path)) continue;
        selected_paths.insert(path);
        files_to_process.append(path);
        added.append(path);
    }
    if (was_empty && !added.isEmpty()) choose_mode_for(added);
    return added;
}

void EncryptionApp::add_to_selection(const QStringList& paths) {
    const QStringList added = join_selection(paths);
    if (added.isEmpty()) return;
    // The latest first. Only the last few added can be among them, and the settings file
    // is written once for the whole choice, however many paths it holds.
    for (const QString& path :
         added.mid(std::max<qsizetype>(0, added.size() - MAX_RECENT_LOCATIONS))) {
        recent_locations.removeAll(path);
        recent_locations.prepend(path);
    }
    recent_locations = recent_locations.mid(0, MAX_RECENT_LOCATIONS);
    settings->setValue("recent_locations", recent_locations);
    store_settings();
}

void EncryptionApp::update_options_visibility() {
    compress_check->setEnabled(encrypt_radio->isChecked());
}

void EncryptionApp::toggle_password_visibility() {
    show_password_btn->toggle();
}

void EncryptionApp::set_password_visible(bool visible) {
    password_input->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    show_password_btn->setText(QString::fromUtf8(visible ? "\U0001F512" : "\U0001F441"));
    show_password_btn->setChecked(visible);
    // The accessible name stays "Show password": its checked state tells whether it is.
}

void EncryptionApp::select_files() {
    add_to_selection(choose_paths(this, ChooserKind::files, "Select Files"));
    update_files_display();
}

void EncryptionApp::select_folder() {
    add_to_selection(choose_paths(this, ChooserKind::folder, "Select Folder"));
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
    QStringList dropped;
    for (const QUrl& url : event->mimeData()->urls()) dropped << url.toLocalFile();
    add_to_selection(dropped);
    update_files_display();
}

void EncryptionApp::clear_files() {
    files_to_process.clear();
    selected_paths.clear();
    update_files_display();
    set_status("Ready");
    progress_bar->setValue(0);
}

QString files_description(qsizetype count) {
    const QString entries = count == 0   ? QString("no entries")
                            : count == 1 ? QString("1 entry")
                                         : QString("%1 entries").arg(count);
    return "The chosen files and folders, one per line: " + entries;
}

void EncryptionApp::update_files_display() {
    files_display->setAccessibleDescription(files_description(files_to_process.size()));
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

void EncryptionApp::open_paths(const QStringList& paths) {
    QStringList missing, found;
    for (const QString& given : paths) {
        if (given.isEmpty()) continue;
        const QFileInfo info(given);
        // Absolute, as a drop gives them, but with links and ".." left as they were.
        const QString path = info.absoluteFilePath();
        if (!info.exists() && !info.isSymLink()) {
            missing << given;
            continue;
        }
        found << path;
    }
    // With nothing found, the list stays as it was: empty at start.
    if (!found.isEmpty()) {
        add_to_selection(found);
        update_files_display();
    }
    if (!missing.isEmpty()) set_status("Not found: " + missing.join(", "));
}

}  // namespace ostrivan
