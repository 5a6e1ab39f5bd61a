#pragma once
// What the window tells before a run: how long the password holds against guessing (a
// label under the strength label), and where secure deletion cannot reach (the text the
// secure-deletion question adds below itself).

#include <QLabel>
#include <QString>
#include <string>
#include <vector>

#include "core/base/mode.h"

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

/// The lines that the confirmation of secure deletion adds for `paths`: one per file
/// system where overwriting in place may leave old copies of the data ("Files on btrfs
/// (copy-on-write): old copies of the data may survive"); empty where there is none.
[[nodiscard]] QString shred_limits_note(const std::vector<std::string>& paths);

/// What the confirmation of secure deletion adds before a run over `paths`: in
/// decryption, that the originals deleted are the containers, and how many the run
/// takes (a folder counts by the containers below it); then `shred_limits_note`.
[[nodiscard]] QString deletion_note(const std::vector<std::string>& paths, core::Mode mode);

}  // namespace ostrivan
