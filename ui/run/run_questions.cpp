#include "ui/run/run_questions.h"

#include "ui/base/message_box.h"
#include "ui/password/confirm_password_dialog.h"
#include "ui/password/password_strength.h"

namespace ostrivan {

RunQuestions::Verdict RunQuestions::ask_about_choices(const RunChoices& choices,
                                                      const QString& password) {
    if (choices.paths.empty()) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "No Files",
                         "Please select files or folders to process.");
        return Verdict::refused;
    }
    if (password.isEmpty()) {
        show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "No Password",
                         "Please enter a password.");
        return Verdict::refused;
    }
    if (code_point_count(password) < 8 &&
        show_message_box(window_, BoxStyle::light, QMessageBox::Question, "Weak Password",
                         "Password is shorter than 8 characters. Continue anyway?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return Verdict::refused;
    }
    // A mistyped hidden password would lock the containers for good once the originals
    // are deleted: it is typed a second time. One shown in clear has been seen.
    if (choices.mode != core::Mode::encrypt || !choices.shred || !choices.password_hidden) {
        return Verdict::go_on;
    }
    ConfirmPasswordDialog dialog(window_);
    switch (dialog.ask(password)) {
        case ConfirmPasswordDialog::Answer::same:
            return Verdict::go_on;
        case ConfirmPasswordDialog::Answer::cancelled:
            return Verdict::refused;
        case ConfirmPasswordDialog::Answer::different:
            break;
    }
    show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "Confirm Password",
                     "Passwords do not match");
    return Verdict::passwords_differ;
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
