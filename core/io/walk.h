#pragma once
// Finding the files a chosen path stands for, and reaching them again later without
// following a symbolic link on the way.
//
// A run lists every file before it touches the first one, and a folder of the tree may
// be swapped for a link to somewhere else in between. So no folder is kept open between
// the listing and a file's turn: a file is remembered as its name in a listed folder,
// each listed folder as its name in the folder above it (a chosen folder, or the folder
// of a chosen file, as its path) and its device and inode. At its turn a file's folder
// is reached again one folder at a time from the top, each opened relative to the one
// before, refused if it is now a link or another folder than the one listed. Only the
// top folder, which the user named, is opened by its path. The descriptors a run holds
// do not grow with the number of paths or the depth of a tree, and the list takes
// memory in proportion to the number of files and folders, whatever their depth.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/mode.h"
#include "core/io/file_io.h"

namespace ostrivan::core {

/// A folder of a run's list: a top folder (chosen, or the folder of a chosen file),
/// named by its path, or a folder found below one, named in its parent.
struct ListedFolder {
    static constexpr std::uint32_t TOP = UINT32_MAX;

    std::string name;  // the path as chosen for a top folder ("" is the current one)
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint32_t parent = TOP;
    bool identified = false;  // dev and ino are known (from the listing)
};

/// A file of a run's list, not yet opened.
struct FoundFile {
    std::string name;
    dev_t dev = 0;  // of the file that was found (through a link in its place)
    ino_t ino = 0;
    std::uint32_t folder = 0;  // index in the list's folders
    bool identified = false;   // dev and ino are known
    bool link = false;         // a symbolic link stood under the name
    std::uint64_t size = 0;    // as listed, for the run's size (0 when not identified)
};

/// A folder below a chosen one that the walk could not read: for lack of permission
/// (`FileList::skipped`), or for another reason than that or its vanishing
/// (`FileList::unread`).
struct UnreadFolder {
    std::string path;
    std::string reason;  // the platform's reason text
};

/// A folder on the way to a file could not be opened again, or is no longer the one
/// that was listed. `code` is the errno behind it (ENOENT for a replaced folder,
/// ENOTDIR for one that became a link).
class FolderUnreachable : public CoreError {
  public:
    FolderUnreachable(int code, Failure failure) : CoreError(std::move(failure)), code_(code) {}
    /// The platform's failure `code`, told by its reason alone: the message names the folder.
    explicit FolderUnreachable(int code)
        : FolderUnreachable(code, Failure{.kind = ErrorKind::system, .code = code}) {}
    [[nodiscard]] int code() const { return code_; }

  private:
    int code_;
};

/// The files a run works on, in the order found.
class FileList {
  public:
    /// Adds the files `path` stands for: a regular file (or a link to one) as is; for a
    /// folder, every regular file below it at any depth, hidden ones included, without
    /// descending into linked folders (a link to a regular file is taken: its turn reads
    /// through it if it is this user's, and its output goes beside it). Inside folders,
    /// mode encrypt skips names ending in ".enc" and the other modes keep only those.
    /// Folders that vanished are skipped; those that this user may not read are skipped
    /// and added to `skipped`; one that cannot be read for another reason is added to
    /// `unread`. A chosen folder that is another user's link is not walked. No sorting,
    /// no removal of duplicates. Returns why the path stands for no file ("no such file
    /// or folder", ...), or "" when it added a file or an unread folder.
    [[nodiscard]] std::string add(const std::string& path, Mode mode);

    [[nodiscard]] std::size_t size() const { return files_.size(); }
    [[nodiscard]] bool empty() const { return files_.empty(); }
    [[nodiscard]] const FoundFile& operator[](std::size_t i) const { return files_[i]; }
    [[nodiscard]] const ListedFolder& folder(std::uint32_t i) const { return folders_[i]; }
    [[nodiscard]] const std::vector<UnreadFolder>& unread() const { return unread_; }
    [[nodiscard]] const std::vector<UnreadFolder>& skipped() const { return skipped_; }
    /// The entries of walked folders that a run would have taken by their name but that
    /// are no regular file (a FIFO, a socket, a device), by path.
    [[nodiscard]] const std::vector<std::string>& special() const { return special_; }

    /// The path of a file or folder as the user or the walk spelled it, for messages.
    [[nodiscard]] std::string display(const FoundFile& file) const;
    [[nodiscard]] std::string folder_display(std::uint32_t folder) const;

  private:
    /// Lists the chosen file `path` (`st`, through a link when `link`), which lies in the
    /// folder `folder` as it was opened to find it.
    void add_file(const std::string& path, const struct stat& st, bool link,
                  const struct stat& folder);
    /// Walks the folder `path`, which must still be the folder `seen`.
    void walk(const std::string& path, Mode mode, const struct stat& seen);

    std::vector<ListedFolder> folders_;
    std::vector<FoundFile> files_;
    std::vector<UnreadFolder> unread_;
    std::vector<UnreadFolder> skipped_;
    std::vector<std::string> special_;
};

/// Reaches the folders of a list again, keeping the top folder and the last few of
/// the chain below it open, so that files met in listing order cost few opens and the
/// descriptors held stay bounded whatever the depth.
class FolderOpener {
  public:
    explicit FolderOpener(const FileList& list) : list_(list) {}

    /// The listed folder `folder`, open. Throws FolderUnreachable when a folder on the
    /// way is gone, is no longer a folder, is now a symbolic link or another folder than
    /// the one listed.
    [[nodiscard]] std::shared_ptr<const Fd> open(std::uint32_t folder);
    /// The location of file `index` of the list, carrying what the listing found there;
    /// its display path is computed here.
    [[nodiscard]] FileLocation locate(std::size_t index);

  private:
    const FileList& list_;
    std::vector<std::uint32_t> chain_;            // folder indices, the top first
    std::vector<std::shared_ptr<const Fd>> fds_;  // beside chain_: null where closed
};

}  // namespace ostrivan::core
