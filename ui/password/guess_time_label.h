#pragma once
// How long the password holds against guessing: a label under the strength label.

#include <QLabel>
#include <QString>

class QAbstractButton;
class QLineEdit;

namespace ostrivan {

/// The time an attacker takes to guess the password in `field`: empty while the field
/// is, hidden while `encrypt` is not checked (a container's password is no longer chosen).
/// Its accessible description says which attacker is assumed.
class GuessTimeLabel : public QLabel {
    Q_OBJECT
  public:
    GuessTimeLabel(QLineEdit* field, QAbstractButton* encrypt, QWidget* parent = nullptr);

    /// Shows the estimate for the field's password; returns whether the text changed.
    /// The password is read into memory that wipes itself, and estimated there.
    bool refresh();

  private:
    QLineEdit* field_;
    QAbstractButton* encrypt_;
};

}  // namespace ostrivan
