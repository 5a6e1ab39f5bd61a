#pragma once
// The Error box's words for a run with failed files: each distinct reason once with the
// files it hit, and a hint when every failure says the password was wrong.

#include <QList>
#include <QString>

#include "core/base/messages.h"

namespace ostrivan {

/// Why one file failed: the reason as the operation said it, and the file's name; or
/// why a folder of the walk could not be read, and its path.
struct FileFailure {
    QString reason;
    QString file;
    bool folder = false;
    bool operator==(const FileFailure&) const = default;
};

/// The reason a decryption gives when the tag does not match: a wrong password, or an
/// altered container.
inline const QString AUTHENTICATION_FAILED = core::msg::AUTH_FAILED;

/// The Error box's informative text when every failure is an authentication failure.
inline const QString CHECK_THE_PASSWORD = "Check the password: a wrong password fails every file.";

/// One block per distinct reason, in the order first met: "{reason}: {n} file(s)" (or
/// "folder(s)"), then the names of its files, one per line; blocks are separated by an
/// empty line.
[[nodiscard]] QString group_failures(const QList<FileFailure>& failures);

/// Whether there are failures and every one of them is an authentication failure.
[[nodiscard]] bool all_authentication_failures(const QList<FileFailure>& failures);

}  // namespace ostrivan
