#pragma once
// Decryption of one container into the file it holds.

#include <string>

#include "core/io/file_io.h"
#include "core/ops/file_context.h"

namespace ostrivan::core {

/// Verifies and decrypts the container and writes the restored file (its stored name
/// in the same folder, or the container's name without ".enc", or with ".dec"
/// appended). Nothing appears under the final name before the tag is verified and the
/// whole payload was decrypted, unpadded and decompressed; a file restored earlier in
/// the same run is never replaced. Returns true on success; a failure is reported
/// through the context's `report` with percent 0 and never escapes. A failure of the
/// secure deletion that follows (when asked) is reported but leaves the result true.
[[nodiscard]] bool decrypt_file(const FileContext& context, const FileLocation& file);

}  // namespace ostrivan::core
