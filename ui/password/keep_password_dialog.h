#pragma once
// "Keep the Password": asked before originals are deleted under a password the person did
// not type (drawn by the generator, or pasted) and has not copied. Once the originals are
// gone, that password is the only way back to the data, and nothing yet says the person
// has it anywhere.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ostrivan {

class ClipboardGuard;

class KeepPasswordDialog : public QDialog {
    Q_OBJECT
  public:
    /// A modal dialog over `parent` about `password`, which "Copy to Clipboard" puts on
    /// the clipboard through `clipboard`. "Continue" is enabled only once the password was
    /// copied or the box saying it is saved is ticked; Enter and Escape answer Cancel.
    KeepPasswordDialog(const QString& password, ClipboardGuard& clipboard, QWidget* parent);

    /// Shows the dialog until it is answered: whether the person chose Continue.
    [[nodiscard]] bool ask();

  private:
    void copy();
    void update_continue();

    const QString password_;  // shares the field's text; no copy of its characters
    ClipboardGuard& clipboard_;
    QCheckBox* saved_;
    QLabel* copied_note_;
    QPushButton* continue_;
    bool copied_ = false;
};

}  // namespace ostrivan
