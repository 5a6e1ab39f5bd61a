#pragma once
// Secure deletion of one file: overwritten in place, then removed.

#include <sys/stat.h>

#include "core/io/file_io.h"

namespace ostrivan::core {

inline constexpr int SHRED_PASSES = 3;

/// Overwrites the file `passes` times with random bytes, flushing each pass to stable
/// storage, then removes it. Refuses a symbolic link (never overwrites through one) and
/// a file with other hard links. `keep`, when given, names a file to leave alone without
/// a failure; `input`, when given, the only file that may be overwritten, as it was
/// before it was read: another file under its name, or the same one changed since (size,
/// modification and change times), is refused. Throws CoreError with the reason.
void shred(const FileLocation& file, const struct stat* input, const struct stat* keep, int passes);

}  // namespace ostrivan::core
