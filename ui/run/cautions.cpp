#include "ui/run/cautions.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>

#include <string>
#include <vector>

#include "core/base/messages.h"
#include "core/io/shred_limits.h"
#include "core/io/walk.h"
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

QString shred_limits_note(const std::vector<std::string>& paths) {
    QStringList lines;
    for (const auto& place : core::shred_limits(paths)) {
        lines << text_from_native(core::shred_limit_text(place));
    }
    return lines.join('\n');
}

QString deletion_note(const std::vector<std::string>& paths, core::Mode mode) {
    QStringList lines;
    if (mode == core::Mode::decrypt) {
        // The containers as the run will list them: chosen files as they are, and in
        // folders the names ending in ".enc".
        core::FileList list;
        for (const auto& path : paths) (void)list.add(path, mode);
        const std::size_t count = list.size();
        if (count == 1) {
            lines << "The container is the original here: it is deleted once it is decrypted.";
        } else if (count > 1) {
            lines << QString(
                         "The containers are the originals here: all %1 of them are deleted, "
                         "each once it is decrypted.")
                         .arg(count);
        }
    }
    if (const QString limits = shred_limits_note(paths); !limits.isEmpty()) lines << limits;
    return lines.join('\n');
}

}  // namespace ostrivan
