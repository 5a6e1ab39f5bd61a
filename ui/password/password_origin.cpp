#include "ui/password/password_origin.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace ostrivan {
namespace {

/// Whether `text` is one character as a key types it: one code point (a surrogate pair
/// is one), printable.
bool one_printable_character(const QString& text) {
    if (text.size() == 1) return text[0].isPrint();
    return text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate() &&
           QChar::isPrint(QChar::surrogateToUcs4(text[0], text[1]));
}

}  // namespace

PasswordOriginWatch::PasswordOriginWatch(QLineEdit* field) : QObject(field), field_(field) {
    setObjectName("password_origin");
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &PasswordOriginWatch::text_changed);
}

void PasswordOriginWatch::mark_copied() {
    if (origin_ == PasswordOrigin::not_typed) origin_ = PasswordOrigin::copied;
}

bool PasswordOriginWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return false;
    switch (event->type()) {
        case QEvent::KeyPress: {
            // The field handles the key after this, and changes its text (if it does) before
            // any other event comes.
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool typing = !key->matches(QKeySequence::Paste) &&
                                !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                                one_printable_character(key->text());
            cause_ = typing ? Cause::typing_key : Cause::other_key;
            length_before_ = field_->text().size();
            selected_before_ = field_->selectionLength();
            break;
        }
        case QEvent::InputMethod: {
            // An input method that commits one character for a key types it; one that
            // commits more puts text in whole.
            const auto* input = static_cast<const QInputMethodEvent*>(event);
            cause_ =
                input->replacementLength() == 0 && one_printable_character(input->commitString())
                    ? Cause::typing_key
                    : Cause::none;
            break;
        }
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // What changes the text now (a paste with the mouse or from the menu, a drop)
            // is no key's doing.
            cause_ = Cause::none;
            break;
        default:
            break;
    }
    return false;
}

void PasswordOriginWatch::text_changed() {
    const Cause cause = std::exchange(cause_, Cause::none);
    const qsizetype length = field_->text().size();
    if (length == 0) {
        origin_ = PasswordOrigin::typed;  // nothing in it that was not typed
        return;
    }
    // A key that only deleted (Backspace, Delete, a word, the selection) left at most what
    // was there less the selection; a paste by key left more.
    const bool deleted_only =
        cause == Cause::other_key && length <= length_before_ - selected_before_;
    if (cause == Cause::typing_key || deleted_only) {
        // Changed since it was copied: the copy is not this password.
        if (origin_ == PasswordOrigin::copied) origin_ = PasswordOrigin::not_typed;
        return;
    }
    origin_ = PasswordOrigin::not_typed;
}

}  // namespace ostrivan
