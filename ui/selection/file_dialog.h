#pragma once
// The file and folder choosers of the window: what a chooser is asked for, and the
// toolkit's dialogs that answer it in the program (tests pass the window a chooser of
// their own).

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ostrivan {

enum class ChooserKind { files, folder };

/// What a chooser is asked for.
struct ChooserRequest {
    ChooserKind kind = ChooserKind::files;
    QString caption;
};

/// Shows a chooser over `parent` for `request`; returns the chosen paths (at most one
/// folder), nothing when cancelled.
using Chooser = std::function<QStringList(QWidget* parent, const ChooserRequest& request)>;

/// The toolkit's open-files dialog (several existing files) or folder dialog, with the
/// request's caption, no start folder and no filter.
[[nodiscard]] QStringList show_file_dialog(QWidget* parent, const ChooserRequest& request);

}  // namespace ostrivan
