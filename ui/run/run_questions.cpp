#include "ui/run/run_questions.h"

#include "ui/base/message_box.h"
#include "ui/password/confirm_password_dialog.h"
#include "ui/password/password_strength.h"

namespace ostrivan {

bool RunQuestions::ask_about_choices(const RunChoices& choices, const QString& password) {
    if (choices.paths.empty()) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "No Files",
                         "Please select files or folders to process.");
        return false;
    }
    if (password.isEmpty()) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "No Password",
                         "Please enter a password.");
        return false;
    }
    if (code_point_count(password) < 8 &&
        show_message_box(window_, BoxStyle::light, QMessageBox::Question, "Weak Password",
                         "Password is shorter than 8 characters. Continue anyway?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    // A mistyped hidden password would lock the containers for good once the originals
    // are deleted: it is typed a second time. One shown in clear has been seen.
    if (choices.mode != core::Mode::encrypt || !choices.shred || !choices.password_hidden) {
        return true;
    }
    ConfirmPasswordDialog dialog(window_);
    const ConfirmPasswordDialog::Answer answer = dialog.ask(password);
    if (answer == ConfirmPasswordDialog::Answer::different) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "Confirm Password",
                         "Passwords do not match");
    }
    return answer == ConfirmPasswordDialog::Answer::same;
}

bool RunQuestions::confirm_deletion(const QString& note) {
    return show_message_box(window_, BoxStyle::light, QMessageBox::Warning,
                            "Confirm Secure Deletion",
                            "Original files will be securely deleted and cannot be recovered. "
                            "Continue?",
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QString(),
                            note) == QMessageBox::Yes;
}

}  // namespace ostrivan
