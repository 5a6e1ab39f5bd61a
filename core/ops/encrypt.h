#pragma once
// Encryption of one file into a container beside it.

#include <string>

#include "core/io/file_io.h"
#include "core/ops/file_context.h"

namespace ostrivan::core {

/// Encrypts the file into a container beside it, named as the file with ".enc" added.
/// Returns true on success; a failure is reported through the context's `report` with
/// percent 0 and never escapes. A failure of the secure deletion that follows (when
/// asked) is reported but leaves the result true.
[[nodiscard]] bool encrypt_file(const FileContext& context, const FileLocation& file);

}  // namespace ostrivan::core
