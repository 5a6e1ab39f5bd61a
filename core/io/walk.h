#pragma once
// Finding the files a chosen path stands for, and reaching them again later without
// following a symbolic link on the way.
//
// A run lists every file before it touches the first one, and a folder of the tree may
// be swapped for a link to somewhere else in between. So a file found in a walk is
// remembered as the chosen folder's open descriptor plus the names of the folders below
// it, and is reached at its turn one folder at a time, each opened relative to the one
// before and refused if it is now a link. Only the chosen folder itself, which the user
// named, is opened as named.

#include <memory>
#include <string>
#include <vector>

#include "core/base/mode.h"
#include "core/io/file_io.h"

namespace ostrivan::core {

/// A file found for a run, not yet opened.
struct FoundFile {
    std::shared_ptr<const Fd> root;  // the chosen folder, or the folder of a chosen file
    std::shared_ptr<const std::vector<std::string>> folders;  // below root, in order
    std::string name;
    std::string display;  // the whole path, for messages and listings
};

/// What a chosen path yielded, and why nothing when it yielded nothing.
struct Expansion {
    std::vector<FoundFile> files;
    std::string nothing_because;  // e.g. "no such file or folder"; empty when files were found
};

/// The files a chosen path stands for: a regular file (or a link to one) as is; for a
/// folder, every regular file below it at any depth, hidden ones included, without
/// descending into linked folders or unreadable ones (a link to a regular file is taken:
/// it is read through, and its output goes beside it). Inside folders, mode encrypt skips
/// names ending in ".enc" and mode decrypt keeps only those. Anything else gives
/// nothing. No sorting, no removal of duplicates.
[[nodiscard]] Expansion expand_path(const std::string& path, Mode mode);

/// Opens the folders of found files, keeping the chain of the last one open, so that
/// files met in walk order cost one open each.
class FolderOpener {
  public:
    /// The file's location. Throws CoreError when a folder on the way is gone, is no
    /// longer a folder, or is now a symbolic link.
    [[nodiscard]] FileLocation locate(const FoundFile& file);

  private:
    std::shared_ptr<const Fd> root_;
    std::vector<std::string> names_;                // the folders of the chain, below root_
    std::vector<std::shared_ptr<const Fd>> chain_;  // the open ones among them (see .cpp)
    std::size_t first_open_ = 0;                    // index in names_ of chain_.front()
};

}  // namespace ostrivan::core
