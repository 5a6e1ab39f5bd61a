#pragma once
// Where secure deletion cannot reach: the file system of a chosen path, and whether the
// disk under it is solid-state. Overwriting a file in place destroys its old contents
// only where the file system writes in place and the disk does too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/cautions.h"

namespace ostrivan::core {

/// Reads a small text file that the system keeps about itself (under /sys); nullopt when
/// there is none or it cannot be read. Tests pass their own.
using SystemFileReader = std::function<std::optional<std::string>(const std::string& path)>;

/// The system's own reader: the file's first bytes, up to a short line.
[[nodiscard]] std::optional<std::string> read_system_file(const std::string& path);

/// What a file system of this kind (statfs's f_type) means for overwriting in place, on a
/// disk that turns (`rotational` true), that is solid-state (false) or not known (nullopt,
/// as for file systems with no disk of their own). A kind that writes in place on a
/// solid-state disk has the limit `solid_state`; one not known, on a disk that turns or
/// is not known, has none.
[[nodiscard]] ShredPlace classify_file_system(std::uint64_t magic, std::optional<bool> rotational);

/// Whether the block device `major`:`minor` turns, as /sys/dev/block/MAJ:MIN/queue/
/// rotational says; a partition has no queue of its own and is answered by its disk's.
/// nullopt for a device the system describes as neither (tmpfs, nfs and btrfs have
/// devices with no block device behind them).
[[nodiscard]] std::optional<bool> device_rotates(unsigned major, unsigned minor,
                                                 const SystemFileReader& read);

/// The places of `paths` where overwriting in place may leave old copies of the data,
/// each once, in the order of the paths first on them. A path that cannot be examined (it
/// does not exist) is left out: the run says what became of it. Each file system is
/// examined once, however many of the paths lie on it.
[[nodiscard]] std::vector<ShredPlace> shred_limits(const std::vector<std::string>& paths,
                                                   const SystemFileReader& read = read_system_file);

}  // namespace ostrivan::core
