#include "ui/outcome_details.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace ostrivan {

QString group_failures(const QList<FileFailure>& failures) {
    struct Group {
        QString reason;
        bool folders;
        QStringList files;
    };
    std::vector<Group> groups;
    for (const FileFailure& failure : failures) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.reason == failure.reason && g.folders == failure.folder;
        });
        if (group == groups.end()) {
            groups.push_back({failure.reason, failure.folder, {}});
            group = std::prev(groups.end());
        }
        group->files << failure.file;
    }
    QStringList blocks;
    for (const Group& group : groups) {
        const auto n = group.files.size();
        blocks << QString("%1: %2 %3\n%4")
                      .arg(group.reason)
                      .arg(n)
                      .arg(group.folders ? (n == 1 ? "folder" : "folders")
                                         : (n == 1 ? "file" : "files"))
                      .arg(group.files.join('\n'));
    }
    return blocks.join("\n\n");
}

bool all_authentication_failures(const QList<FileFailure>& failures) {
    return !failures.isEmpty() &&
           std::all_of(failures.begin(), failures.end(), [](const FileFailure& failure) {
               return failure.reason == AUTHENTICATION_FAILED;
           });
}

}  // namespace ostrivan
