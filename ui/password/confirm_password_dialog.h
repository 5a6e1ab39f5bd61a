#pragma once
// "Confirm Password": the password typed a second time before a run that deletes the
// originals, so that a slip of a hidden field's typing cannot lock the containers for
// good.

#include <QDialog>
#include <QString>

namespace ostrivan {

class PasswordField;

class ConfirmPasswordDialog : public QDialog {
    Q_OBJECT
  public:
    /// A modal dialog over `parent`; its field ("confirm_password_input") has the focus.
    explicit ConfirmPasswordDialog(QWidget* parent);

    /// How the password was typed again.
    enum class Answer { same, different, cancelled };
    /// Shows the dialog until it is answered and compares what was typed with
    /// `password`. The field is emptied afterwards, whatever the answer, and leaves
    /// nothing of what was typed (PasswordField).
    [[nodiscard]] Answer ask(const QString& password);

  private:
    PasswordField* again_;
};

}  // namespace ostrivan
