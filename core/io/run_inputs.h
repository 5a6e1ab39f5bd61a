#pragma once
// Every input of a run, known before its first file, so that no output of the run
// replaces an input before (or after) its turn.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/io/walk.h"

namespace ostrivan::core {

/// The inputs of a run by what they are (device and inode of the file read) and by
/// where they are (the device and inode of their folder, and their name in it). Sorted
/// arrays beside the list: a few dozen bytes an input. The list must outlive this.
class RunInputs {
  public:
    explicit RunInputs(const FileList& files);

    /// True when `name` in the folder described by `folder` is where an input was found.
    [[nodiscard]] bool listed_at(const struct stat& folder, const std::string& name) const;
    /// True when `file` is (by device and inode) a file that an input was found to be.
    [[nodiscard]] bool is_input(const struct stat& file) const;

  private:
    struct Place {
        dev_t dev;
        ino_t ino;
        std::uint32_t file;  // index in the list, for its name
    };

    const FileList& files_;
    std::vector<std::pair<dev_t, ino_t>> identities_;
    std::vector<Place> places_;  // by folder, then by name
};

}  // namespace ostrivan::core
