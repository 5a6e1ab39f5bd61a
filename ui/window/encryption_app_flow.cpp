// What the controls do: the selection list and the recent locations, the password field
// and its aids, START and closing the window.

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QUrl>

#include <initializer_list>

#include "job/path_text.h"
#include "ui/base/message_box.h"
#include "ui/base/settings_store.h"
#include "ui/password/guess_time_label.h"
#include "ui/password/hidden_text_guard.h"
#include "ui/password/password_field.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/password/password_origin.h"
#include "ui/password/password_strength.h"
#include "ui/run/announcer.h"
#include "ui/run/progress_presenter.h"
#include "ui/run/run_controller.h"
#include "ui/selection/recent_locations_dialog.h"
#include "ui/selection/selection.h"
#include "ui/window/encryption_app.h"

namespace ostrivan {
namespace {

/// The bytes of the paths a chooser gave as text. The toolkit gives a name that is not
/// valid UTF-8 with replacement characters, which may be the name of another file: such
/// a path is not taken, but put in `refused`.
std::vector<std::string> chosen_bytes(const QStringList& paths, QStringList& refused) {
    std::vector<std::string> bytes;
    for (const QString& path : paths) {
        if (path.contains(QChar::ReplacementCharacter)) {
            refused << path;
        } else {
            bytes.push_back(QFile::encodeName(path).toStdString());
        }
    }
    return bytes;
}

}  // namespace

void EncryptionApp::add_paths(const std::vector<std::string>& paths, bool remember,
                              std::optional<Selection::Decisions> since) {
    // The first files chosen choose the mode (take_guessed_mode), once the selection has
    // looked at them; after that the user's choice stands.
    const std::vector<std::string> added = selection->join(paths, since);
    // The settings file is written once for the whole choice, however many paths it holds.
    if (remember && selection->remember(added)) store_settings();
    update_files_display();
}

void EncryptionApp::take_guessed_mode(core::Mode mode) {
    (mode == core::Mode::decrypt ? decrypt_radio : encrypt_radio)->setChecked(true);
}

void EncryptionApp::select(ChooserKind kind) {
    const QString caption = kind == ChooserKind::files ? "Select Files" : "Select Folder";
    QStringList refused;
    add_paths(chosen_bytes(seams_.choose_paths(this, {kind, caption}), refused), true);
    if (!refused.isEmpty()) {
        progress->set_status(
            "Not chosen, the name is not valid UTF-8 (drop it onto the window "
            "instead): " +
            refused.join(", "));
    }
}

void EncryptionApp::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void EncryptionApp::dropEvent(QDropEvent* event) {
    std::vector<std::string> dropped;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (auto path = local_path_bytes(url)) dropped.push_back(std::move(*path));
    }
    add_paths(dropped, true);
}

void EncryptionApp::open_paths(const std::vector<std::string>& paths) {
    // Looked up off the GUI thread, as every look at the disk is.
    // What the person decides meanwhile (Clear, a mode chosen by hand) outweighs them.
    const Selection::Decisions since = selection->decisions();
    background_->run<GivenPaths>([paths] { return look_up_given(paths); },
                                 [this, since](std::optional<GivenPaths> given) {
                                     if (!given) return;
                                     // With nothing found, the list stays as it was.
                                     if (!given->found.empty()) {
                                         add_paths(given->found, true, since);
                                     }
                                     if (given->missing.empty()) return;
                                     QStringList missing;
                                     for (const std::string& path : given->missing) {
                                         missing << text_from_native(path);
                                     }
                                     progress->set_status("Not found: " + missing.join(", "));
                                 });
}

void EncryptionApp::clear_files() {
    selection->clear();
    update_files_display();
    progress->set_status("Ready");
    progress->reset();
}

QString files_description(qsizetype count) {
    const QString entries = count == 0   ? QString("no entries")
                            : count == 1 ? QString("1 entry")
                                         : QString("%1 entries").arg(count);
    return "The chosen files and folders, one per line: " + entries;
}

void EncryptionApp::update_files_display() {
    const QStringList lines = selection->lines();
    files_display->setAccessibleDescription(files_description(lines.size()));
    files_display->setPlainText(lines.isEmpty() ? QString("No files selected") : lines.join('\n'));
}

void EncryptionApp::show_recent_locations() {
    RecentLocationsDialog dialog(selection->recent(), *background_, this);
    dialog.exec();
    // Loading does not move the entry to the front of the history.
    if (const auto& loaded = dialog.loaded()) add_paths({*loaded}, false);
}

void EncryptionApp::clear_recent_files() {
    if (show_message_box(this, BoxStyle::standard, QMessageBox::Question, "Confirm",
                         "Clear all recent locations history?",
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    selection->forget_recent();
    store_settings();
    show_message_box(this, BoxStyle::standard, QMessageBox::Information, "Success",
                     "Recent history cleared");
}

void EncryptionApp::update_password_strength() {
    const QString password = password_input->text();
    const QString before = strength_label->text();
    if (password.isEmpty()) {
        strength_label->setText("Password Strength: None");
        strength_label->setStyleSheet(QString());
    } else {
        const int score = password_score(password);
        strength_label->setText("Password Strength: " + strength_level(score));
        strength_label->setStyleSheet("color: " + strength_colour(score, dark_mode) + ";");
    }
    const bool time_changed = guess_time_label_->refresh();
    update_password_description();
    // Said aloud only while the password shows in clear, and only when encrypting (a
    // decryption's password is the container's, and its strength means nothing). Heard
    // at each key of a hidden password, the changes would tell a listener nearby which
    // key added a new kind of character, and that the password is a common one.
    if (password_input->echoMode() != QLineEdit::Normal || !encrypt_radio->isChecked()) return;
    // When the level or the time to guess changes, in one message: the labels are not
    // where the focus is.
    QStringList spoken;
    if (strength_label->text() != before) spoken << strength_label->text();
    if (time_changed && !guess_time_label_->text().isEmpty()) spoken << guess_time_label_->text();
    if (!spoken.isEmpty()) announcer_->announce(spoken.join(". "));
}

void EncryptionApp::update_password_description() {
    QString description = "The password for every file of the run";
    if (encrypt_radio->isChecked()) {
        description += ". " + strength_label->text();
        if (!guess_time_label_->text().isEmpty()) description += ". " + guess_time_label_->text();
    }
    // Qt tells a changed description without its text, so screen readers read it anew
    // when asked but speak nothing as it changes.
    password_input->setAccessibleDescription(description);
}

void EncryptionApp::show_password_generator() {
    PasswordGeneratorDialog dialog(*clipboard_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    password_input->forget();  // what was typed before leaves nothing behind
    password_input->setText(dialog.generated_password);
    // Not typed: kept somewhere only if the person copied it.
    if (dialog.generated_password_copied()) password_origin_->mark_copied();
    // Shown in clear, so the person sees what they are about to rely on.
    show_password_btn->setChecked(true);
}

void EncryptionApp::set_password_visible(bool visible) {
    password_input->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    tell_echo_mode_changed(password_input);
    show_password_btn->setText(QString::fromUtf8(visible ? "\U0001F512" : "\U0001F441"));
    show_password_btn->setChecked(visible);
    // The accessible name stays "Show password": its checked state tells whether it is.
}

void EncryptionApp::start_process() {
    if (!process_btn->isEnabled()) return;  // Enter in the password field meanwhile
    const RunChoices choices{selection->paths(),
                             encrypt_radio->isChecked() ? core::Mode::encrypt : core::Mode::decrypt,
                             compress_check->isChecked(),
                             shred_check->isChecked(),
                             password_input->echoMode() != QLineEdit::Normal,
                             password_origin_->origin()};
    run->start(choices, password_input->text());
}

void EncryptionApp::update_run_controls() {
    // Nothing that cannot change a run once it has begun stays open to change. Paths
    // still join the selection for the next run, from a recent location as by a drop.
    const bool free = !run->busy();
    const std::pair<QWidget*, bool> states[] = {
        {select_files_btn, free},
        {select_folder_btn, free},
        {clear_btn, free},
        {encrypt_radio, free},
        {decrypt_radio, free},
        {show_password_btn, free},
        {generate_pwd_btn, free},
        // Compression is there for encryption only.
        {compress_check, free && encrypt_radio->isChecked()},
        {shred_check, free},
        // A run waits for the mode the first files chosen stand for (or for the user's own).
        {process_btn, free && !selection->guessing()},
        {stop_btn, !free},
    };
    for (const auto& [control, enabled] : states) {
        // Disabled while it holds the focus, a control hands it on to the next one in the
        // chain: a button that a space typed ahead would press, named by a screen reader
        // while a password is typed. The password field takes it first.
        if (!enabled && focusWidget() == control) password_input->setFocus(Qt::OtherFocusReason);
        control->setEnabled(enabled);
    }
    select_files_action->setEnabled(free);
    // Read-only rather than disabled: it keeps the focus, and with it the keys typed
    // ahead, as a password field.
    password_input->setReadOnly(!free);
}

void EncryptionApp::closeEvent(QCloseEvent* event) {
    if (!run->may_close()) {
        event->ignore();
        return;
    }
    settings->setValue("dark_mode", dark_mode);
    store_settings();
    event->accept();
}

}  // namespace ostrivan
