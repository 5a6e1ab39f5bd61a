#include "core/io/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/format/container.h"

namespace ostrivan::core {
namespace {

/// At most this many folders of a chain stay open, whatever the depth of the tree.
constexpr std::size_t OPEN_CHAIN_LIMIT = 64;

using Names = std::vector<std::string>;

/// Opens `name` in `folder` as a folder, refusing a symbolic link in its place.
std::shared_ptr<const Fd> open_below(const Fd& folder, const std::string& name) {
    Fd fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) return std::make_shared<const Fd>(std::move(fd));
    const int err = errno;
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        throw CoreError(msg::folder_became_link(name));
    }
    throw CoreError(errno_text(err));
}

bool keep_in_folder(const std::string& name, Mode mode) {
    const bool container = name.ends_with(CONTAINER_SUFFIX);
    return mode == Mode::decrypt ? container : !container;
}

/// A regular file, or a link to one (followed), named `name` in `folder`.
bool is_regular_entry(int folder, const dirent& entry) {
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    if (::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode) && ::fstatat(folder, entry.d_name, &st, 0) != 0) return false;
    return S_ISREG(st.st_mode);
}

bool is_folder_entry(int folder, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

struct PendingFolder {
    std::shared_ptr<const Names> names;
    std::string display;
};

/// Lists the folders below `root` without recursion (trees may be very deep); folders
/// that cannot be opened or read are skipped.
void walk_folder(const std::shared_ptr<const Fd>& root, const std::string& display, Mode mode,
                 std::vector<FoundFile>& out) {
    FolderOpener opener;
    std::vector<PendingFolder> pending{{std::make_shared<const Names>(), display}};
    while (!pending.empty()) {
        PendingFolder folder = std::move(pending.back());
        pending.pop_back();
        int listed = -1;
        try {
            listed = ::dup(opener.locate({root, folder.names, "", ""}).folder->get());
        } catch (const CoreError&) {
            continue;
        }
        DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!dir) {
            if (listed >= 0) ::close(listed);
            continue;
        }
        const int fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (is_folder_entry(fd, *entry)) {
                auto names = std::make_shared<Names>(*folder.names);
                names->push_back(name);
                pending.push_back({std::move(names), join_path(folder.display, name)});
            } else if (keep_in_folder(name, mode) && is_regular_entry(fd, *entry)) {
                out.push_back({root, folder.names, name, join_path(folder.display, name)});
            }
        }
        ::closedir(dir);
    }
}

std::string lowercase_first(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 32);
    return text;
}

}  // namespace

Expansion expand_path(const std::string& path, Mode mode) {
    Expansion result;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        const int err = path.empty() ? ENOENT : errno;
        if (err == ENOTDIR && path.ends_with('/')) {
            result.nothing_because = msg::NOT_A_FOLDER;  // "name/" where name is a file
        } else if (err == ENOENT || err == ENOTDIR) {
            result.nothing_because = msg::NO_SUCH_PATH;
        } else {
            result.nothing_because = lowercase_first(errno_text(err));
        }
        return result;
    }
    try {
        if (S_ISREG(st.st_mode)) {
            auto folder = std::make_shared<const Fd>(Fd::open_folder(parent_folder(path)));
            result.files.push_back(
                {std::move(folder), std::make_shared<const Names>(), file_name(path), path});
        } else if (S_ISDIR(st.st_mode)) {
            walk_folder(std::make_shared<const Fd>(Fd::open_folder(path)), path, mode,
                        result.files);
            if (result.files.empty()) result.nothing_because = msg::NOTHING_IN_FOLDER;
        } else {
            result.nothing_because = msg::NOT_FILE_OR_FOLDER;
        }
    } catch (const CoreError& e) {
        result.nothing_because = lowercase_first(e.what());
    }
    return result;
}

FileLocation FolderOpener::locate(const FoundFile& file) {
    const Names& wanted = *file.folders;
    if (root_ != file.root) {
        root_ = file.root;
        names_.clear();
        chain_.clear();
        first_open_ = 0;
    }
    // Keep the longest open prefix of the chain that the wanted folder shares.
    std::size_t depth = 0;
    while (depth < names_.size() && depth < wanted.size() && names_[depth] == wanted[depth]) {
        ++depth;
    }
    if (depth > 0 && depth - 1 < first_open_) depth = 0;  // closed since: start again
    if (depth == 0) first_open_ = 0;
    names_.resize(depth);
    chain_.resize(depth == 0 ? 0 : depth - first_open_);
    while (names_.size() < wanted.size()) {
        const Fd& base = chain_.empty() ? *root_ : *chain_.back();
        const std::string& name = wanted[names_.size()];
        chain_.push_back(open_below(base, name));
        names_.push_back(name);
        if (chain_.size() > OPEN_CHAIN_LIMIT) {
            chain_.erase(chain_.begin());
            ++first_open_;
        }
    }
    return {chain_.empty() ? root_ : chain_.back(), file.name, file.display};
}

}  // namespace ostrivan::core
