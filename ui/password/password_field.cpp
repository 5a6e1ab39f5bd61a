#include "ui/password/password_field.h"

#include <QSignalBlocker>

#include <algorithm>

namespace ostrivan {
namespace {

/// Characters typed into the field before its text must move to a larger string.
constexpr qsizetype ROOM = 1024;

/// An empty text with room for ROOM characters: a field given it types in place.
QString room() {
    QString text;
    text.reserve(ROOM);
    return text;
}

}  // namespace

void overwrite_shared(QString text) {
    // The string's own storage, reached without the copy that writing through the text
    // would make first.
    if (!text.isEmpty()) std::fill_n(text.data_ptr().data(), text.size(), u'\0');
}

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setText(room());
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        history_bound_ += length_ + text.size() + 3;
        length_ = text.size();
    });
}

PasswordField::~PasswordField() {
    forget_quietly();
}

void PasswordField::forget() {
    forget_quietly();
    Q_EMIT textChanged(text());
}

void PasswordField::forget_quietly() {
    const QSignalBlocker quiet(this);
    overwrite_shared(displayText());
    overwrite_shared(text());
    // Setting a text empties the undo history but keeps its memory, entries and all: as
    // many entries of characters that say nothing are written over them, by inserting
    // that many and removing them again (each one entry, and a few more).
    setText(QString());
    const qsizetype entries = std::min<qsizetype>(history_bound_ / 2 + 1, maxLength());
    insert(QString(entries, QChar(u'\0')));
    clear();
    setText(room());
    history_bound_ = 0;
    length_ = 0;
}

}  // namespace ostrivan
