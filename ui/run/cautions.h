#pragma once
// What the window tells before a run with secure deletion: what the originals are and
// where secure deletion cannot reach (the text the question adds below itself).

#include <QString>

#include <string>
#include <vector>

#include "core/base/mode.h"

namespace ostrivan {

/// The lines that the confirmation of secure deletion adds for `paths`: one per file
/// system where overwriting in place may leave old copies of the data ("Files on btrfs
/// (copy-on-write): old copies of the data may survive"); empty where there is none.
[[nodiscard]] QString shred_limits_note(const std::vector<std::string>& paths);

/// What the confirmation of secure deletion adds before a run over `paths`: in
/// decryption, that the originals deleted are the containers, and how many the run
/// takes (a folder counts by the containers below it); then `shred_limits_note`.
[[nodiscard]] QString deletion_note(const std::vector<std::string>& paths, core::Mode mode);

}  // namespace ostrivan
