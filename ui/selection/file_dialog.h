#pragma once
// Every file and folder chooser of the desktop interface goes through here: the
// program shows Qt's dialogs, tests answer the next one themselves.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ostrivan {

enum class ChooserKind { files, folder };

/// What a chooser was asked for.
struct ChooserRequest {
    ChooserKind kind = ChooserKind::files;
    QString caption;
};

/// Shows the open-files dialog (several existing files) or the folder dialog over
/// `parent`, with `caption`, no start folder and no filter. Returns the chosen paths
/// (at most one folder); nothing when cancelled.
[[nodiscard]] QStringList choose_paths(QWidget* parent, ChooserKind kind, const QString& caption);

/// The next choose_paths shows no dialog: it returns what `answer` gives for its request.
/// Used once, then the real dialogs are back.
void set_next_chooser_answer(std::function<QStringList(const ChooserRequest&)> answer);

/// Whether an answer set with set_next_chooser_answer is still waiting to be used.
[[nodiscard]] bool chooser_answer_pending();

}  // namespace ostrivan
