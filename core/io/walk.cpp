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

/// Why a folder of a walk was not read, when that is no error of the run: it vanished (or
/// stopped being a folder) since it was listed, or this user may not read it. Only the
/// first is silent: a folder left unread for lack of permission is told, since its files
/// stay as they are while the user may believe the whole tree was done.
bool vanished(int code) {
    return code == ENOENT || code == ENOTDIR;
}
bool not_permitted(int code) {
    return code == EACCES || code == EPERM;
}
bool skipped_silently(int code) {
    return vanished(code) || not_permitted(code);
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
        throw FolderUnreachable(ENOTDIR,
                                Failure{.kind = ErrorKind::folder_became_link, .object = name});
    }
    throw FolderUnreachable(err);
}

/// Closes a directory stream when it goes out of scope.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

namespace {

/// Why a chosen path stands for nothing, from the failure to reach it.
std::string unreachable_because(int err, bool trailing_slash) {
    if (err == ENOTDIR && trailing_slash) return msg::NOT_A_FOLDER;  // "name/", a file
    if (err == ENOENT || err == ENOTDIR) return msg::NO_SUCH_PATH;
    return msg::lowercase_first(errno_text(err));
}

std::string unreachable_because(const CoreError& e, bool trailing_slash) {
    if (e.kind() != ErrorKind::system) return e.what();
    return unreachable_because(e.code(), trailing_slash);
}

}  // namespace

std::string FileList::add(const std::string& path, Mode mode) {
    if (path.empty()) return msg::NO_SUCH_PATH;
    // The final component itself; "name/" is the folder a link "name" leads to, and
    // "name/." or "name/.." stand for folders alone.
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const bool trailing_slash = bare.size() < path.size();
    const std::string last = file_name(bare);
    const bool folder_only = trailing_slash || last == "." || last == ".." || bare == "/";
    struct stat st {};
    struct stat folder_st {};  // of the folder that holds a chosen file
    bool link = false;
    try {
        // Every folder on the way is reached by the rule for links (open_path): another
        // user's link anywhere on the path stands for nothing.
        if (folder_only) {
            st = open_path(bare, O_PATH).status();
            if (!S_ISDIR(st.st_mode)) return msg::NOT_A_FOLDER;
        } else {
            const Fd folder = open_path(parent_folder(bare), O_PATH | O_DIRECTORY);
            folder_st = folder.status();
            if (::fstatat(folder.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return unreachable_because(errno, false);
            }
            link = S_ISLNK(st.st_mode);
            if (link) {
                // Another user's link to a file is listed, for its turn to say why it is
                // refused; to anything else it stands for nothing, for the same reason.
                struct stat target {};
                if (::fstatat(folder.get(), last.c_str(), &target, 0) != 0) {
                    return unreachable_because(errno, false);
                }
                if (st.st_uid != ::geteuid()) {
                    if (!S_ISREG(target.st_mode)) return msg::link_of_another_user(last);
                    st = target;
                } else {
                    st = open_path(bare, O_PATH).status();
                }
            }
        }
    } catch (const CoreError& e) {
        return unreachable_because(e, trailing_slash);
    }
    if (S_ISREG(st.st_mode)) {
        add_file(bare, st, link, folder_st);
        return "";
    }
    if (!S_ISDIR(st.st_mode)) return msg::NOT_FILE_OR_FOLDER;
    const std::size_t files_before = files_.size();
    const std::size_t unread_before = unread_.size() + skipped_.size();
    const std::size_t folders_before = folders_.size();
    try {
        walk(path, mode, st);
    } catch (const CoreError& e) {
        // The chosen folder itself could not be opened for a reason not worth a failure.
        folders_.resize(folders_before);
        return unreachable_because(e, false);
    }
    if (files_.size() > files_before || unread_.size() + skipped_.size() > unread_before) return "";
    return msg::NOTHING_IN_FOLDER;
}

void FileList::add_file(const std::string& path, const struct stat& st, bool link,
                        const struct stat& folder) {
    // The folder is identified now and checked again at the file's turn.
    const std::string folder_path = parent_folder(path);
    const bool same_as_last = !folders_.empty() && folders_.back().parent == ListedFolder::TOP &&
                              folders_.back().name == folder_path &&
                              folders_.back().dev == folder.st_dev &&
                              folders_.back().ino == folder.st_ino;
    if (!same_as_last) {
        folders_.push_back({folder_path, folder.st_dev, folder.st_ino, ListedFolder::TOP, true});
    }
    files_.push_back({file_name(path), st.st_dev, st.st_ino,
                      static_cast<std::uint32_t>(folders_.size() - 1), true, link,
                      static_cast<std::uint64_t>(st.st_size)});
}

void FileList::walk(const std::string& path, Mode mode, const struct stat& seen) {
    const auto top = static_cast<std::uint32_t>(folders_.size());
    // The folder whose name was checked is the one walked, not one swapped in since.
    folders_.push_back({path, seen.st_dev, seen.st_ino, ListedFolder::TOP, true});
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
            if (fd < 0) throw FolderUnreachable(errno);
            dir.reset(::fdopendir(fd));
            if (!dir) {
                const int err = errno;
                ::close(fd);
                throw FolderUnreachable(err);
            }
        } catch (const FolderUnreachable& e) {
            if (skipped_silently(e.code())) {
                if (index == top) throw;  // the chosen folder: add() says why
                if (not_permitted(e.code())) skipped_.push_back({folder_display(index), e.what()});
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
                const int err = errno;
                if (err != 0 && not_permitted(err)) {
                    skipped_.push_back({folder_display(index), errno_text(err)});
                } else if (err != 0 && !vanished(err)) {
                    unread_.push_back({folder_display(index), errno_text(err)});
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
                special_.push_back(join_path(folder_display(index), name));
                continue;
            }
            // A regular file, or a link to one; identified by what it leads to, and
            // whether a link stood there, so that its turn finds the same again.
            struct stat st {};
            if (::fstatat(listed, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Gone now, or not reachable; a plain file stays listed, so that its turn
                // says why it cannot be read.
                if (entry->d_type == DT_REG) files_.push_back({name, 0, 0, index, false, false});
                continue;
            }
            const bool link = S_ISLNK(st.st_mode);
            // A dangling link, or one to something else than a file, stands for no file.
            if (link && ::fstatat(listed, entry->d_name, &st, 0) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                files_.push_back({name, st.st_dev, st.st_ino, index, true, link,
                                  static_cast<std::uint64_t>(st.st_size)});
            } else if (!link && !S_ISDIR(st.st_mode)) {
                special_.push_back(join_path(folder_display(index), name));
            }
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
            // The top folder, reached by its path as the user named it, by the rule for
            // links of open_path.
            try {
                fd = std::make_shared<const Fd>(open_path(listed.name, O_RDONLY | O_DIRECTORY));
            } catch (const CoreError& e) {
                const int code = e.kind() == ErrorKind::system ? e.code() : ENOENT;
                throw FolderUnreachable(code, e.failure());
            }
        } else {
            fd = open_below(*fds_.back(), listed.name);
        }
        if (listed.identified) {
            const struct stat st = fd->status();
            if (st.st_dev != listed.dev || st.st_ino != listed.ino) {
                const std::string shown = listed.name.empty() ? "." : listed.name;
                throw FolderUnreachable(
                    ENOENT, Failure{.kind = ErrorKind::folder_replaced, .object = shown});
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
    return {open(file.folder), file.name, list_.display(file),
            ListedIdentity{file.identified, file.dev, file.ino, file.link}};
}

}  // namespace ostrivan::core
