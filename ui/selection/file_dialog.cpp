#include "ui/selection/file_dialog.h"

#include <QFileDialog>

#include <utility>

namespace ostrivan {
namespace {

std::function<QStringList(const ChooserRequest&)>& next_answer() {
    static std::function<QStringList(const ChooserRequest&)> answer;
    return answer;
}

}  // namespace

QStringList choose_paths(QWidget* parent, ChooserKind kind, const QString& caption) {
    if (auto answer = std::exchange(next_answer(), nullptr)) return answer({kind, caption});
    if (kind == ChooserKind::files) return QFileDialog::getOpenFileNames(parent, caption);
    const QString folder = QFileDialog::getExistingDirectory(parent, caption);
    return folder.isEmpty() ? QStringList() : QStringList{folder};
}

void set_next_chooser_answer(std::function<QStringList(const ChooserRequest&)> answer) {
    next_answer() = std::move(answer);
}

bool chooser_answer_pending() {
    return static_cast<bool>(next_answer());
}

}  // namespace ostrivan
