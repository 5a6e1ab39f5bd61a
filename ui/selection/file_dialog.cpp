/*
 * Answers a chooser request with Qt's own dialogs; a cancelled folder dialog gives an empty
 * string, which becomes an empty list.
 */
#include "ui/selection/file_dialog.h"

#include <QFileDialog>

namespace ostrivan {

QStringList show_file_dialog(QWidget* parent, const ChooserRequest& request) {
    if (request.kind == ChooserKind::files) {
        return QFileDialog::getOpenFileNames(parent, request.caption);
    }
    const QString folder = QFileDialog::getExistingDirectory(parent, request.caption);
    return folder.isEmpty() ? QStringList() : QStringList{folder};
}

}  // namespace ostrivan
