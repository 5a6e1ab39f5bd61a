#include "ui/run/run_questions.h"

#include "core/base/messages.h"
#include "core/strength/guess_time.h"
#include "job/path_text.h"
#include "ui/base/message_box.h"
#include "ui/password/confirm_password_dialog.h"
#include "ui/password/keep_password_dialog.h"
#include "ui/password/password_strength.h"

namespace ostrivan {

bool RunQuestions::confirm(const QString& title, const QString& text) {
    return show_message_box(window_, BoxStyle::light, QMessageBox::Question, title, text,
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) == QMessageBox::Yes;
}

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
        !confirm("Weak Password", "Password is shorter than 8 characters. Continue anyway?")) {
        return Verdict::refused;
    }
    // The core decides, as it does for the console's warning; estimated in memory that
    // wipes itself.
    if (const auto risk = core::guessing_risk(choices.mode, secret_from_text(password).span());
        risk && !confirm(core::msg::GUESSABLE_PASSWORD_TITLE,
                         QString::fromStdString(core::guessing_risk_question(*risk)))) {
        return Verdict::refused;
    }
    if (choices.mode != core::Mode::encrypt || !choices.shred) return Verdict::go_on;
    // A mistyped hidden password would lock the containers for good once the originals
    // are deleted: it is typed a second time. One shown in clear has been seen.
    if (choices.password_hidden) {
        ConfirmPasswordDialog dialog(window_);
        switch (dialog.ask(password)) {
            case ConfirmPasswordDialog::Answer::same:
                break;
            case ConfirmPasswordDialog::Answer::cancelled:
                return Verdict::refused;
            case ConfirmPasswordDialog::Answer::different:
                show_message_box(window_, BoxStyle::light, QMessageBox::Warning, "Confirm Password",
                                 "Passwords do not match");
                return Verdict::passwords_differ;
        }
    }
    // A password the person did not type is known nowhere else unless they keep it.
    if (choices.password_origin == PasswordOrigin::not_typed) {
        KeepPasswordDialog dialog(password, clipboard_, window_);
        if (!dialog.ask()) return Verdict::refused;
    }
    return Verdict::go_on;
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
