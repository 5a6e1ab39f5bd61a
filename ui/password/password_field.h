#pragma once
// A line edit for a password that leaves no copy of it behind. A plain line edit keeps
// its text in a string that moves when it grows, draws it from a copy of its own while
// it shows in clear, and keeps each character typed or removed in its undo history; it
// wipes none of them when it lets them go. This field types into room kept for it, so
// that its text does not move, and when it is emptied or goes, it writes over its text,
// the copy it draws and its undo history where they lie.
//
// While the password shows in clear, each change of it still leaves behind the copy the
// field drew before (the toolkit makes a new one for each change): hidden, as it is by
// default, typing leaves nothing.

#include <QLineEdit>
#include <QString>

namespace ostrivan {

class PasswordField : public QLineEdit {
    Q_OBJECT
  public:
    /// A field that hides its text.
    explicit PasswordField(QWidget* parent = nullptr);
    /// Forgets the text first, telling nobody (the widgets it would tell may be going).
    ~PasswordField() override;
    PasswordField(const PasswordField&) = delete;
    PasswordField& operator=(const PasswordField&) = delete;

    /// Empties the field and leaves nothing of what it held: its text and the copy it
    /// draws are written over where they lie, and so is its undo history. Emits
    /// textChanged once, for the empty text.
    void forget();

  private:
    /// forget() without the signal.
    void forget_quietly();

    /// The history's entries since it was last emptied, at most: each change of the text
    /// adds no more than one for each character removed and inserted, and a few more.
    qsizetype history_bound_ = 0;
    qsizetype length_ = 0;  // of the text, as last told
};

/// Writes over the characters of `text` where they lie, in the string it shares them
/// with: for a field's text (or its displayed copy) that is about to be let go.
void overwrite_shared(QString text);

}  // namespace ostrivan
