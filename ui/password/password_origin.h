#pragma once
// Where the password in a field came from: typed there key by key, so the person knows
// it, or put there whole (drawn by the generator, pasted, dropped, brought back by undo),
// so that nothing says it is kept anywhere unless the person copied it.

#include <QObject>

class QLineEdit;

namespace ostrivan {

enum class PasswordOrigin {
    typed,      // every character came from a key typed into the field
    copied,     // not typed, and copied by the person as it is now
    not_typed,  // not typed, and not copied as it is now
};

/// Follows the edits of `field` (its parent): an edit made by a key that types one
/// character, or by a key that only deletes, keeps a typed password typed; any other
/// edit, and any change made without a key (by the program, a paste with the mouse, a
/// drop, assistive technology), makes it not typed. An empty field is typed again. Reads
/// only the field's length, never its text. Named "password_origin".
class PasswordOriginWatch : public QObject {
  public:
    explicit PasswordOriginWatch(QLineEdit* field);

    [[nodiscard]] PasswordOrigin origin() const { return origin_; }
    /// The person copied the field's password as it is now (a password not typed becomes
    /// `copied`; a typed one stays typed).
    void mark_copied();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    /// What the next change of the text comes from.
    enum class Cause { none, typing_key, other_key };
    void text_changed();

    QLineEdit* field_;
    PasswordOrigin origin_ = PasswordOrigin::typed;
    Cause cause_ = Cause::none;
    qsizetype length_before_ = 0;    // the field's length as the key came
    qsizetype selected_before_ = 0;  // and how much of it was selected
};

}  // namespace ostrivan
