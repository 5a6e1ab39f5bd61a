#pragma once
// What the front ends tell the user before a run: how long the password holds against
// guessing, and the file systems where secure deletion cannot reach every copy.

#include <cstdint>
#include <string>

namespace ostrivan::core {

/// How long guessing a password takes, in the units it is shown in.
enum class GuessBand {
    most_common,     // among the first guesses any attack makes
    under_a_second,  // not that common, and still found within a second
    seconds,
    minutes,
    hours,
    days,
    months,
    years,
    centuries,
};

/// The time to guess a password: its band, and how many of the band's unit (for seconds
/// to years; at least 1).
struct GuessTime {
    GuessBand band = GuessBand::most_common;
    std::int64_t count = 0;
    double seconds = 0;  // as estimated, before rounding to the band
};

/// Why overwriting a file in place may leave old copies of its data elsewhere.
enum class ShredLimit {
    none,            // the file system writes in place on a disk that turns (or unknown)
    copy_on_write,   // every write goes to new blocks (btrfs, zfs, bcachefs, overlay)
    log_structured,  // writes are appended to a log (f2fs, nilfs2)
    network,         // the data lives on another machine (nfs, smb, 9p, ceph, afs)
    user_space,      // a program decides where the data goes (fuse)
    memory,          // in memory that may have been swapped out (tmpfs)
    solid_state,     // the disk itself remaps overwritten blocks
};

/// A file system, by the name it is shown with, and what it means for secure deletion.
struct ShredPlace {
    std::string file_system;  // "btrfs", "tmpfs", "ext4"; empty when not known
    ShredLimit limit = ShredLimit::none;
    bool operator==(const ShredPlace&) const = default;
};

}  // namespace ostrivan::core
