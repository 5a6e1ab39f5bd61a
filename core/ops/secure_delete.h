#pragma once
// Secure deletion as an operation of the job: its failure is a warning, never an error.

#include <sys/stat.h>

#include <string>

#include "core/io/file_io.h"
#include "core/io/shred.h"
#include "core/ops/file_context.h"

namespace ostrivan::core {

/// Overwrites the file `passes` times with random bytes, flushing each pass to stable
/// storage, then removes it. Refuses symbolic links and files with other hard links.
/// Failures are reported as "Warning: Could not securely delete {filename}", with why.
void secure_delete(const FileContext& context, const FileLocation& file, int passes = SHRED_PASSES);

/// As secure_delete, for the input of a finished operation. `input` is the input as it
/// was opened, before it was read: only that file, unchanged since (size, modification
/// and change times), is overwritten; anything else under its name is left alone with
/// the warning. A file that is `keep` (the output just written under the input's own
/// name) is left alone without a warning.
void secure_delete_input(const FileContext& context, const FileLocation& file,
                         const struct stat& input, const struct stat& keep);

}  // namespace ostrivan::core
