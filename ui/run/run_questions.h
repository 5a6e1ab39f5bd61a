#pragma once
// The questions the window asks before a run, over the window, in their order: nothing
// chosen, no password, a short one, one guessed within a day, a hidden one typed again
// and one not typed kept before originals are deleted, and the deletion itself. Enter
// answers No wherever there is a question: it never goes on with a weak password or a
// destructive choice.

#include <QString>

#include <string>
#include <vector>

#include "core/base/mode.h"
#include "ui/password/password_origin.h"

class QWidget;

namespace ostrivan {

class ClipboardGuard;

/// What the choices made in the window ask of a run: the selection, the mode and the
/// options, and whether the password field hides its text.
struct RunChoices {
    std::vector<std::string> paths;
    core::Mode mode = core::Mode::encrypt;
    bool compress = false;
    bool shred = false;
    bool password_hidden = true;  // the field shows a mask, so a typing slip went unseen
    PasswordOrigin password_origin = PasswordOrigin::typed;
};

class RunQuestions {
  public:
    /// The boxes and the dialogs show over `window`; a password copied from them goes on
    /// the clipboard through `clipboard`.
    RunQuestions(QWidget* window, ClipboardGuard& clipboard)
        : window_(window), clipboard_(clipboard) {}

    /// What the answers say.
    enum class Verdict { go_on, refused, passwords_differ };
    /// Asks about `choices` and `password` what must be asked before the deletion
    /// question: "No Files", "No Password", "Weak Password" (under 8 code points), for an
    /// encryption the core's question about a password guessed within a day, and for an
    /// encryption that deletes its originals, "Confirm Password" with a hidden password (a
    /// mismatch says "Passwords do not match") and "Keep the Password" with one not typed
    /// and not copied. Returns whether every answer lets the run go on, or why not.
    [[nodiscard]] Verdict ask_about_choices(const RunChoices& choices, const QString& password);
    /// "Confirm Secure Deletion" with `note` below the question (what the originals are,
    /// where deletion cannot reach): whether the answer was Yes.
    [[nodiscard]] bool confirm_deletion(const QString& note);

  private:
    /// A question with Yes and No, No the default: whether the answer was Yes.
    [[nodiscard]] bool confirm(const QString& title, const QString& text);

    QWidget* window_;
    ClipboardGuard& clipboard_;
};

}  // namespace ostrivan
