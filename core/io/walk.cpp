#include "core/io/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/format/container.h"

namespace ostrivan::core {
namespace {

/// Besides the top folder, at most this many folders of a chain stay open, whatever the
/// depth of the tree. The batch and each key-prefetch helper have an opener of their
/// own, so this keeps a run within a few dozen descriptors.
constexpr std::size_t OPEN_CHAIN_LIMIT = 4;

/// Why a folder of a walk was not read, when that is not worth a word: it may not be
/// read by this user, or it vanished (or stopped being a folder) since it was listed.
bool skipped_silently(int code) {
    return code == EACCES || code == EPERM || code == ENOENT || code == ENOTDIR;
}

bool keep_in_folder(const std::string& name, Mode mode) {
    const bool container = name.ends_with(CONTAINER_SUFFIX);
    return mode == Mode::encrypt ? !container : container;
}

bool is_folder_entry(int folder, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

/// Opens `name` in `folder` as a folder, refusing a symbolic link in its place.
std::shared_ptr<const Fd> open_below(const Fd& folder, const std::string& name) {
    Fd fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) return std::make_shared<const Fd>(std::move(fd));
    const int err = errno;
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        throw FolderUnreachable(ENOTDIR, msg::folder_became_link(name));
    }
    throw FolderUnreachable(err, errno_text(err));
}

/// Closes a directory stream when it goes out of scope.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string FileList::add(const std::string& path, Mode mode) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        const int err = path.empty() ? ENOENT : errno;
        if (err == ENOTDIR && path.ends_with('/')) return msg::NOT_A_FOLDER;  // "name/", a file
        if (err == ENOENT || err == ENOTDIR) return msg::NO_SUCH_PATH;
        return msg::lowercase_first(errno_text(err));
    }
    if (S_ISREG(st.st_mode)) {
        const std::size_t before = files_.size();
        add_file(path, st);
        return files_.size() > before ? "" : msg::NO_SUCH_PATH;
    }
    if (!S_ISDIR(st.st_mode)) return msg::NOT_FILE_OR_FOLDER;
    const std::size_t files_before = files_.size();
    const std::size_t unread_before = unread_.size();
    const std::size_t folders_before = folders_.size();
    try {
        walk(path, mode);
    } catch (const CoreError& e) {
        // The chosen folder itself could not be opened for a reason not worth a failure.
        folders_.resize(folders_before);
        return msg::lowercase_first(e.what());
    }
    if (files_.size() > files_before || unread_.size() > unread_before) return "";
    return msg::NOTHING_IN_FOLDER;
}

void FileList::add_file(const std::string& path, const struct stat& st) {
    // The folder is identified now and checked again at the file's turn.
    const std::string folder_path = parent_folder(path);
    struct stat folder {};
    if (::stat(folder_path.empty() ? "." : folder_path.c_str(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode)) {
        return;  // the file's turn would fail the same way: nothing stands there
    }
    const bool same_as_last = !folders_.empty() && folders_.back().parent == ListedFolder::TOP &&
                              folders_.back().name == folder_path &&
                              folders_.back().dev == folder.st_dev &&
                              folders_.back().ino == folder.st_ino;
    if (!same_as_last) {
        folders_.push_back({folder_path, folder.st_dev, folder.st_ino, ListedFolder::TOP, true});
    }
    files_.push_back({file_name(path), st.st_dev, st.st_ino,
                      static_cast<std::uint32_t>(folders_.size() - 1), true, false,
                      static_cast<std::uint64_t>(st.st_size)});
}

void FileList::walk(const std::string& path, Mode mode) {
    const auto top = static_cast<std::uint32_t>(folders_.size());
    folders_.push_back({path, 0, 0, ListedFolder::TOP, false});
    FolderOpener opener(*this);
    // Folders still to list, deepest last: no recursion, since trees may be very deep.
    std::vector<std::uint32_t> pending{top};
    while (!pending.empty()) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        std::unique_ptr<DIR, DirCloser> dir;
        int fd = -1;
        try {
            const auto folder = opener.open(index);
            const struct stat st = folder->status();
            folders_[index].dev = st.st_dev;
            folders_[index].ino = st.st_ino;
            folders_[index].identified = true;
            fd = ::dup(folder->get());
            if (fd < 0) throw FolderUnreachable(errno, errno_text(errno));
            dir.reset(::fdopendir(fd));
            if (!dir) {
                const int err = errno;
                ::close(fd);
                throw FolderUnreachable(err, errno_text(err));
            }
        } catch (const FolderUnreachable& e) {
            if (skipped_silently(e.code())) {
                if (index == top) throw;  // the chosen folder: add() says why
                continue;
            }
            unread_.push_back({folder_display(index), e.what()});
            continue;
        } catch (const CoreError& e) {
            unread_.push_back({folder_display(index), e.what()});
            continue;
        }
        const int listed = ::dirfd(dir.get());
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0 && !skipped_silently(errno)) {
                    unread_.push_back({folder_display(index), errno_text(errno)});
                }
                break;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (is_folder_entry(listed, *entry)) {
                folders_.push_back({name, 0, 0, index, false});
                pending.push_back(static_cast<std::uint32_t>(folders_.size() - 1));
                continue;
            }
            if (!keep_in_folder(name, mode)) continue;
            if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
                continue;
            }
            // A regular file, or a link to one (followed); identified by what it leads to.
            struct stat st {};
            if (::fstatat(listed, entry->d_name, &st, 0) != 0) {
                // Not reachable now (a dangling link, say); a plain file stays listed, so
                // that its turn says why it cannot be read.
                if (entry->d_type == DT_REG) files_.push_back({name, 0, 0, index, false, true});
                continue;
            }
            if (S_ISREG(st.st_mode))
                files_.push_back({name, st.st_dev, st.st_ino, index, true, true,
                                  static_cast<std::uint64_t>(st.st_size)});
        }
    }
}

std::string FileList::display(const FoundFile& file) const {
    return join_path(folder_display(file.folder), file.name);
}

std::string FileList::folder_display(std::uint32_t folder) const {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t i = folder; i != ListedFolder::TOP; i = folders_[i].parent)
        chain.push_back(i);
    // As join_path would, one name after the other, without copying the path each time.
    std::string path = folders_[chain.back()].name;
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += folders_[*it].name;
    }
    return path;
}

std::shared_ptr<const Fd> FolderOpener::open(std::uint32_t folder) {
    std::vector<std::uint32_t> wanted;
    for (std::uint32_t i = folder; i != ListedFolder::TOP; i = list_.folder(i).parent) {
        wanted.push_back(i);
    }
    std::reverse(wanted.begin(), wanted.end());
    // Keep the longest prefix of the chain that the wanted folder shares, up to its
    // deepest folder that is still open.
    std::size_t keep = 0;
    while (keep < chain_.size() && keep < wanted.size() && chain_[keep] == wanted[keep]) ++keep;
    while (keep > 0 && !fds_[keep - 1]) --keep;
    chain_.resize(keep);
    fds_.resize(keep);
    while (chain_.size() < wanted.size()) {
        const std::uint32_t next = wanted[chain_.size()];
        const ListedFolder& listed = list_.folder(next);
        std::shared_ptr<const Fd> fd;
        if (chain_.empty()) {
            // The top folder, opened as the user named it.
            Fd top(::open(listed.name.empty() ? "." : listed.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!top.valid()) throw FolderUnreachable(errno, errno_text(errno));
            fd = std::make_shared<const Fd>(std::move(top));
        } else {
            fd = open_below(*fds_.back(), listed.name);
        }
        if (listed.identified) {
            const struct stat st = fd->status();
            if (st.st_dev != listed.dev || st.st_ino != listed.ino) {
                const std::string shown = listed.name.empty() ? "." : listed.name;
                throw FolderUnreachable(ENOENT, msg::folder_replaced(shown));
            }
        }
        chain_.push_back(next);
        fds_.push_back(std::move(fd));
        // The top stays open, and the last few below it.
        if (fds_.size() > OPEN_CHAIN_LIMIT + 1) fds_[fds_.size() - OPEN_CHAIN_LIMIT - 1].reset();
    }
    return fds_.back();
}

FileLocation FolderOpener::locate(std::size_t index) {
    const FoundFile& file = list_[index];
    FileLocation location{open(file.folder), file.name, list_.display(file)};
    location.walked = file.walked;
    return location;
}

}  // namespace ostrivan::core
