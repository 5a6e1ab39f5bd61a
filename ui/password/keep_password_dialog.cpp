#include "ui/password/keep_password_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/password/clipboard_guard.h"

namespace ostrivan {

KeepPasswordDialog::KeepPasswordDialog(const QString& password, ClipboardGuard& clipboard,
                                       QWidget* parent)
    : QDialog(parent), password_(password), clipboard_(clipboard) {
    setObjectName("keep_password_dialog");
    setWindowTitle("Keep the Password");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        "This password was not typed here: it came from the generator or was pasted. Once "
        "the original files are deleted, only this password opens the containers, and "
        "nobody can recover it. Keep it where you will find it again, such as a password "
        "manager, before you go on.");
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* copy = new QPushButton("Co&py to Clipboard");
    copy->setObjectName("keep_copy_btn");
    copy->setAccessibleDescription("Puts the password on the clipboard for 30 seconds");
    connect(copy, &QPushButton::clicked, this, &KeepPasswordDialog::copy);
    layout->addWidget(copy, 0, Qt::AlignLeft);
    copied_note_ = new QLabel;
    copied_note_->setObjectName("keep_copied_note");
    copied_note_->setWordWrap(true);
    layout->addWidget(copied_note_);

    saved_ = new QCheckBox("I have &saved this password where I will find it again");
    saved_->setObjectName("password_saved_check");
    connect(saved_, &QCheckBox::toggled, this, &KeepPasswordDialog::update_continue);
    layout->addWidget(saved_);

    auto* buttons = new QDialogButtonBox;
    continue_ = buttons->addButton("Co&ntinue", QDialogButtonBox::AcceptRole);
    continue_->setObjectName("keep_continue_btn");
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("keep_cancel_btn");
    cancel->setText("&Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Enter goes back: going on takes a deliberate choice, never the key that confirmed
    // everything before. (Made the default once it is in the dialog, which then holds it.)
    cancel->setDefault(true);
    update_continue();
    saved_->setFocus();
}

void KeepPasswordDialog::copy() {
    // Marked as a secret for clipboard managers, and taken off again after 30 s.
    clipboard_.hold(password_);
    copied_ = true;
    copied_note_->setText(
        "Copied. Paste it where you keep your passwords now: the clipboard forgets it in "
        "30 seconds.");
    update_continue();
}

void KeepPasswordDialog::update_continue() {
    continue_->setEnabled(copied_ || saved_->isChecked());
}

bool KeepPasswordDialog::ask() {
    return exec() == QDialog::Accepted;
}

}  // namespace ostrivan
