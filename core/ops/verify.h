#pragma once
// Verification of one container: every check of decryption, writing nothing.

#include "core/io/file_io.h"
#include "core/ops/file_context.h"

namespace ostrivan::core {

/// Checks the container as decryption does, in the same order and with the same
/// messages (the password and the tag, the padding, for a compressed payload every gzip
/// member's CRC-32 and length, the metadata and its stored name), reading it once and
/// writing nothing at all. Returns true when it verified; a failure is reported through
/// the context's `report` as "Error verifying {filename}: {error}" with percent 0 and
/// never escapes.
[[nodiscard]] bool verify_file(const FileContext& context, const FileLocation& file);

}  // namespace ostrivan::core
