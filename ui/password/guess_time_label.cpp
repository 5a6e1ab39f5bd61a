#include "ui/password/guess_time_label.h"

#include <QAbstractButton>
#include <QFont>
#include <QLineEdit>

#include "core/base/messages.h"
#include "core/strength/guess_time.h"
#include "job/path_text.h"

namespace ostrivan {

GuessTimeLabel::GuessTimeLabel(QLineEdit* field, QAbstractButton* encrypt, QWidget* parent)
    : QLabel(parent), field_(field), encrypt_(encrypt) {
    setObjectName("guess_time_label");
    setFont(QFont("Arial", 9));
    const QString attacker =
        QString(
            "How long an attacker with %1 current graphics cards would take to guess the "
            "password")
            .arg(core::ATTACKER_GPUS);
    setAccessibleDescription(attacker);
    setToolTip(attacker);
    setMinimumHeight(fontMetrics().height());
    // The mode changes what there is to show, without a word: the strength says nothing
    // on a change of mode either.
    connect(encrypt_, &QAbstractButton::toggled, this, [this] { refresh(); });
    refresh();
}

bool GuessTimeLabel::refresh() {
    const QString before = text();
    QString now;
    if (encrypt_->isChecked()) {
        const QString password = field_->text();
        if (!password.isEmpty()) {
            const core::SecureBytes secret = secret_from_text(password);
            now = QString::fromStdString(
                core::guess_time_text(core::estimate_guess_time(secret.span())));
        }
    }
    setText(now);
    // Hidden only while decrypting: empty, the label keeps its row, so the rows below do
    // not move at the first key. Not shown before it has a parent: it would be a window.
    if (!encrypt_->isChecked()) {
        hide();
    } else if (parentWidget() != nullptr) {
        show();
    }
    return now != before;
}

}  // namespace ostrivan
