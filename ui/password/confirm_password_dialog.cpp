#include "ui/password/confirm_password_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/base/dialog_buttons.h"
#include "ui/password/password_field.h"

namespace ostrivan {

ConfirmPasswordDialog::ConfirmPasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("confirm_password_dialog");
    setWindowTitle("Confirm Password");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        "&Type the password again. The original files will be deleted, "
        "and only this password opens the containers.");
    label->setWordWrap(true);
    layout->addWidget(label);
    again_ = new PasswordField;
    again_->setObjectName("confirm_password_input");
    again_->setAccessibleName("Password again");
    label->setBuddy(again_);
    layout->addWidget(again_);
    layout->addWidget(ok_cancel_buttons(*this));
    again_->setFocus();
}

ConfirmPasswordDialog::Answer ConfirmPasswordDialog::ask(const QString& password) {
    const bool answered = exec() == QDialog::Accepted;
    const bool same = answered && again_->text() == password;
    again_->forget();
    if (!answered) return Answer::cancelled;
    return same ? Answer::same : Answer::different;
}

}  // namespace ostrivan
