#include "ui/password/hidden_text_guard.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>

namespace ostrivan {
namespace {

void masking_handler(QAccessibleEvent* event);

QAccessible::UpdateHandler next_handler = nullptr;

/// Hands `event` on as it would have gone without the guard.
void forward(QAccessibleEvent* event) {
    if (next_handler != nullptr) {
        next_handler(event);
        return;
    }
    // No handler was there before: the platform's bridge gets the event, reached through
    // Qt's own path with the guard stepped aside for this one event.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&masking_handler);
}

void masking_handler(QAccessibleEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(event->object());
    if (field == nullptr || field->echoMode() == QLineEdit::Normal) {
        forward(event);
        return;
    }
    // As many mask characters as the field shows, none where it shows nothing.
    const QChar mask(
        field->echoMode() == QLineEdit::NoEcho
            ? 0
            : field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
    const auto masked = [&mask](const QString& text) {
        return mask.isNull() ? QString() : QString(text.size(), mask);
    };
    switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent safe(field, inserted->changePosition(),
                                            masked(inserted->textInserted()));
            forward(&safe);
            return;
        }
        case QAccessible::TextRemoved: {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent safe(field, removed->changePosition(),
                                            masked(removed->textRemoved()));
            forward(&safe);
            return;
        }
        case QAccessible::TextUpdated: {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent safe(field, updated->changePosition(),
                                            masked(updated->textRemoved()),
                                            masked(updated->textInserted()));
            forward(&safe);
            return;
        }
        case QAccessible::ValueChanged: {
            const auto* changed = static_cast<QAccessibleValueChangeEvent*>(event);
            QAccessibleValueChangeEvent safe(field, masked(changed->value().toString()));
            forward(&safe);
            return;
        }
        default:
            forward(event);  // positions and states: nothing of the text
            return;
    }
}

}  // namespace

void tell_echo_mode_changed(QLineEdit* field) {
    // Qt's bridge has no event for a changed role. For a selection event it sends the
    // object's "selected" state (unchanged here), on which a screen reader drops what it
    // kept of the object and reads its role again.
    // Handed on as the guard hands on the field's other events.
    QAccessibleEvent anew(field, QAccessible::Selection);
    forward(&anew);
}

void guard_hidden_text() {
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&masking_handler);
    if (before != &masking_handler) next_handler = before;
}

}  // namespace ostrivan
