#pragma once
// The questions the window asks before a run, over the window, in their order: nothing
// chosen, no password, a short one, a hidden one typed again before originals are
// deleted, and the deletion itself. Enter answers No wherever there is a question: it
// never goes on with a weak password or a destructive choice.

#include <QString>

#include <string>
#include <vector>

#include "core/base/mode.h"

class QWidget;

namespace ostrivan {

/// What the choices made in the window ask of a run: the selection, the mode and the
/// options, and whether the password field hides its text.
struct RunChoices {
    std::vector<std::string> paths;
    core::Mode mode = core::Mode::encrypt;
    bool compress = false;
    bool shred = false;
    bool password_hidden = true;  // the field shows a mask, so a typing slip went unseen
};

class RunQuestions {
  public:
    /// The boxes and the dialog show over `window`.
    explicit RunQuestions(QWidget* window) : window_(window) {}

    /// What the answers say.
    enum class Verdict { go_on, refused, passwords_differ };
    /// Asks about `choices` and `password` what must be asked before the deletion
    /// question: "No Files", "No Password", "Weak Password" (under 8 code points) and,
    /// for an encryption that deletes its originals with a hidden password, "Confirm
    /// Password" (a mismatch says "Passwords do not match"). Returns whether every answer
    /// lets the run go on, or why not.
    [[nodiscard]] Verdict ask_about_choices(const RunChoices& choices, const QString& password);
    /// "Confirm Secure Deletion" with `note` below the question (what the originals are,
    /// where deletion cannot reach): whether the answer was Yes.
    [[nodiscard]] bool confirm_deletion(const QString& note);

  private:
    QWidget* window_;
};

}  // namespace ostrivan
