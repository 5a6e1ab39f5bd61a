#pragma once
// A modal dialog that draws random passwords from chosen character sets.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace ostrivan {

class ClipboardGuard;

/// Draws `length` characters, each independently and uniformly from `alphabet`, from a
/// cryptographically secure source (rejection sampling, so no character is favoured).
/// `alphabet` must not be empty.
[[nodiscard]] QString draw_password(const QString& alphabet, int length);

class PasswordGeneratorDialog : public QDialog {
    Q_OBJECT
  public:
    /// A password copied from the dialog goes on the clipboard through `clipboard`.
    explicit PasswordGeneratorDialog(ClipboardGuard& clipboard, QWidget* parent = nullptr);
    /// A password drawn and not taken (nor held by the clipboard) is written over.
    ~PasswordGeneratorDialog() override;

    void init_ui();
    /// Draws a new password from the checked sets; with none checked, warns and keeps
    /// the previous password.
    void generate_password();
    void copy_to_clipboard();
    /// Whether the password drawn last was copied to the clipboard.
    [[nodiscard]] bool generated_password_copied() const { return copied_; }

    QSpinBox* length_spin = nullptr;
    QCheckBox* use_uppercase = nullptr;
    QCheckBox* use_lowercase = nullptr;
    QCheckBox* use_digits = nullptr;
    QCheckBox* use_special = nullptr;
    QLineEdit* password_display = nullptr;
    QString generated_password;

  private:
    /// Shows `password` as the one drawn, writing over the one before unless something
    /// else still holds it.
    void show_drawn(QString password);

    ClipboardGuard& clipboard_;
    bool copied_ = false;
};

}  // namespace ostrivan
