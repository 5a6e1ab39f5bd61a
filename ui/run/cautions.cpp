#include "ui/run/cautions.h"

#include <QStringList>

#include <string>
#include <vector>

#include "core/base/messages.h"
#include "core/io/shred_limits.h"
#include "core/io/walk.h"
#include "job/path_text.h"

namespace ostrivan {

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
