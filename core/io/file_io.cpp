#include "core/io/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/crypto/crypto.h"

namespace ostrivan::core {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
        label_ = std::move(other.label_);
    }
    return *this;
}

int Fd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Fd Fd::open_folder(const std::string& path) {
    return open_path(path, O_RDONLY | O_DIRECTORY);
}

struct stat Fd::status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw_errno(FileOp::read, label_);
    return st;
}

std::size_t Fd::read_some(std::span<std::uint8_t> out) {
    std::size_t total = 0;
    while (total < out.size()) {
        ssize_t n = ::read(fd_, out.data() + total, out.size() - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(FileOp::read, label_);
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

bool Fd::read_exact_at(std::span<std::uint8_t> out, std::uint64_t offset) {
    std::size_t total = 0;
    while (total < out.size()) {
        ssize_t n = ::pread(fd_, out.data() + total, out.size() - total,
                            static_cast<off_t>(offset + total));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(FileOp::read, label_);
        }
        if (n == 0) return false;
        total += static_cast<std::size_t>(n);
    }
    return true;
}

void Fd::write_all(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(FileOp::write, label_);
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
}

void Fd::write_all_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(FileOp::write, label_);
        }
        data = data.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

void Fd::sync() {
    if (::fsync(fd_) != 0) throw_errno(FileOp::write, label_);
}

FileLocation FileLocation::of_path(const std::string& path) {
    return {std::make_shared<const Fd>(Fd::open_folder(parent_folder(path))), file_name(path),
            path};
}

namespace {

constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
/// At most this many links are followed on one path, as the kernel's own limit.
constexpr int MAX_LINKS = 40;

/// True when two stats of a symbolic link describe the same link: a link removed and
/// made again may get the same inode, but not the same change time and owner.
bool same_link(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_uid == b.st_uid && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

/// Whether a link of `owner` may be followed: only this user's own, so that another user's
/// link can never make this user read a file of that user's choice and write its
/// plaintext (or container) where that user can read it. On the way to the final
/// component, root's links are followed too: root owns the system's links (/var/run, a
/// moved /home), and could read anything anyway.
bool may_follow(uid_t owner, bool final_component) {
    const uid_t me = ::geteuid();
    return owner == me || (!final_component && owner == 0);
}

/// The components of a path, the first at the back, without empty ones.
std::vector<std::string> components_reversed(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        end = slash;
    }
    return parts;
}

/// The target of the link `name` in `folder`, which must still be the link `seen`.
std::string read_link(int folder, const std::string& name, const struct stat& seen) {
    std::string target(static_cast<std::size_t>(seen.st_size) + 1, '\0');
    const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    struct stat now {};
    // A link swapped in after its owner was checked is not followed.
    if (n < 0 || static_cast<std::size_t>(n) >= target.size() ||
        ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_link(now, seen)) {
        throw CoreError(ErrorKind::file_replaced, name);
    }
    target.resize(static_cast<std::size_t>(n));
    return target;
}

Fd open_root() {
    Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) throw_errno(FileOp::open_folder, "/");
    return fd;
}

}  // namespace

Fd open_path(const std::string& path, int flags, const Fd* from) {
    const bool absolute = path.starts_with('/');
    Fd at =
        absolute
            ? open_root()
            : Fd(::openat(from ? from->get() : AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) throw_errno(FileOp::open_folder, from ? from->label() : std::string());
    std::vector<std::string> todo = components_reversed(path);
    // "", "/" and "." name the starting folder itself.
    if (todo.empty()) todo.emplace_back(".");
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        const bool final_component = todo.empty();
        if (name == "." && !final_component) continue;
        // On the way, a folder is only passed through: O_PATH needs no right to read it,
        // as the kernel's own lookup does not.
        const int open_flags =
            (final_component ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC;
        Fd next(::openat(at.get(), name.c_str(), open_flags));
        const int err = errno;
        struct stat st {};
        // With O_PATH, O_NOFOLLOW opens a link itself: it is followed below, if it may be.
        if (next.valid() && (::fstat(next.get(), &st) != 0 || !S_ISLNK(st.st_mode))) {
            if (final_component) return Fd(next.release(), path);
            at = std::move(next);
            continue;
        }
        next.reset();
        // A failure names the path, as a file or as the folder it was to be.
        const FileOp op =
            final_component && (flags & O_DIRECTORY) == 0 ? FileOp::open : FileOp::open_folder;
        if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            throw system_error(err, op, path);
        }
        if (!may_follow(st.st_uid, final_component)) {
            throw CoreError(ErrorKind::link_of_another_user, name);
        }
        if (++links > MAX_LINKS) throw system_error(ELOOP, op, path);
        const std::string target = read_link(at.get(), name, st);
        if (target.starts_with('/')) at = open_root();
        auto parts = components_reversed(target);
        // A link to "/" or "." names the folder it stands in, or the root.
        if (parts.empty()) parts.emplace_back(".");
        todo.insert(todo.end(), parts.begin(), parts.end());
    }
    return at;  // not reached: the final component returns above
}

void lock_for_turn(const Fd& fd, bool exclusive, const std::string& name) {
    for (;;) {
        if (::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) throw CoreError(ErrorKind::busy, name);
        return;  // no advisory locks on this file system: nothing to take
    }
}

namespace {

/// Opens the link `name` in `folder` through to its target, when it may be followed (see
/// may_follow); its target is reached by the rule of open_path. A link where the listing
/// found none is a replacement and is not followed either.
Fd open_through_link(int folder, const std::string& name,
                     const std::optional<ListedIdentity>& listed) {
    struct stat link {};
    if (::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        throw_errno(FileOp::open, name);
    }
    // It was a link a moment ago, when the open refused it.
    if (!S_ISLNK(link.st_mode)) throw CoreError(ErrorKind::file_replaced, name);
    if (!may_follow(link.st_uid, true)) throw CoreError(ErrorKind::link_of_another_user, name);
    if (listed && !listed->link) throw CoreError(ErrorKind::file_replaced, name);
    // The target, from the link's folder, by the same rule as any chosen path.
    const Fd from(::dup(folder));
    if (!from.valid()) throw_errno(FileOp::open, name);
    Fd fd = open_path(read_link(folder, name, link), READ_FLAGS, &from);
    return Fd(fd.release(), name);
}

}  // namespace

Fd FileLocation::open_for_reading() const {
    // O_NONBLOCK keeps a FIFO swapped in for the file from blocking the open, and
    // O_NOCTTY a terminal from becoming the program's own.
    Fd fd(::openat(folder->get(), name.c_str(), READ_FLAGS | O_NOFOLLOW), name);
    if (!fd.valid() && errno == ELOOP) fd = open_through_link(folder->get(), name, listed);
    if (!fd.valid()) throw_errno(FileOp::open, name);
    const struct stat st = fd.status();
    if (S_ISDIR(st.st_mode)) throw system_error(EISDIR, FileOp::open, name);
    if (!S_ISREG(st.st_mode)) throw CoreError(ErrorKind::not_regular_file);
    // What was opened, not what the name shows now, is what must be the file listed.
    if (listed && (!listed->identified || st.st_dev != listed->dev || st.st_ino != listed->ino)) {
        throw CoreError(ErrorKind::file_replaced, name);
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
        throw_errno(FileOp::open, name);
    }
    return fd;
}

bool FileLocation::stat_here(struct stat& st) const {
    return ::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FileLocation::still_leads_to(const struct stat& opened) const {
    struct stat named {};
    return ::fstatat(folder->get(), name.c_str(), &named, 0) == 0 && same_file(named, opened);
}

bool FileLocation::name_fits() const {
    const long limit = ::fpathconf(folder->get(), _PC_NAME_MAX);
    return limit <= 0 || name.size() <= static_cast<std::size_t>(limit);
}

std::string FileLocation::folder_display() const {
    return parent_folder(display);
}

FileLocation FileLocation::sibling(std::string sibling_name) const {
    std::string path = join_path(parent_folder(display), sibling_name);
    return {folder, std::move(sibling_name), std::move(path)};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unchanged(const struct stat& before, const struct stat& after) {
    auto same_time = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return same_file(before, after) && before.st_size == after.st_size &&
           same_time(before.st_mtim, after.st_mtim) && same_time(before.st_ctim, after.st_ctim);
}

ReplacedFileLock::ReplacedFileLock(const FileLocation& target, const struct stat& own) {
    Fd fd(::openat(target.folder->get(), target.name.c_str(), READ_FLAGS | O_NOFOLLOW));
    if (!fd.valid()) return;  // nothing there, or a link: replacing it touches no file
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || same_file(st, own)) return;
    lock_for_turn(fd, true, target.name);
    fd_ = std::move(fd);
}

namespace {

std::string random_temp_name() {
    std::uint8_t random[6];
    random_bytes(random);
    char name[40];
    std::snprintf(name, sizeof name, ".ostrivan-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1],
                  random[2], random[3], random[4], random[5]);
    return name;
}

/// Gives the unnamed file `fd` the name `name` in `folder`: 0 when named, else the
/// platform's reason, EEXIST when the name is taken.
[[nodiscard]] int link_unnamed(int fd, int folder, const std::string& name) {
    // Naming by descriptor needs a privilege; the /proc path works for everyone.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

/// Removes the access ACL that a default ACL of the folder gave a new file: an output
/// carries no access beyond its permission bits, whatever the folder would grant.
void drop_inherited_access(const Fd& fd) {
    if (::fremovexattr(fd.get(), "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != EOPNOTSUPP) {
        throw_errno(FileOp::write, fd.label());
    }
}

}  // namespace

AtomicOutput::AtomicOutput(const FileLocation& target, bool unnamed_allowed)
    : target_{target.folder, target.name, target.display} {
    const int folder = target_.folder->get();
    // Unnamed, the file cannot be seen, opened or left behind by anything; where the file
    // system or a missing /proc rules that out, a hidden name takes its place. Either way
    // only the owner may read it until it is complete.
    if (unnamed_allowed && ::access("/proc/self/fd", X_OK) == 0) {
        fd_ = Fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600), target_.name);
        if (fd_.valid()) {
            drop_inherited_access(fd_);
            return;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw_errno(FileOp::create, target_.name, target_.folder_display());
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = random_temp_name();
        fd_ = Fd(::openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600),
                 target_.name);
        if (fd_.valid()) {
            try {
                drop_inherited_access(fd_);
            } catch (const CoreError&) {
                ::unlinkat(folder, name.c_str(), 0);
                throw;
            }
            temp_name_ = std::move(name);
            return;
        }
        if (errno != EEXIST) throw_errno(FileOp::create, target_.name, target_.folder_display());
    }
    throw system_error(EEXIST, FileOp::create, target_.name, target_.folder_display());
}

AtomicOutput::~AtomicOutput() {
    if (committed_) return;
    fd_.reset();
    if (!temp_name_.empty()) ::unlinkat(target_.folder->get(), temp_name_.c_str(), 0);
}

void AtomicOutput::discard() {
    // Should this fail, the space comes back when the file is closed.
    [[maybe_unused]] const int failed = ::ftruncate(fd_.get(), 0);
}

struct stat AtomicOutput::commit(mode_t mode) {
    const int folder = target_.folder->get();
    const std::string& final_name = target_.name;
    auto cannot_create = [this](int err) {
        return system_error(err, FileOp::create, target_.name, target_.folder_display());
    };
    if (::fchmod(fd_.get(), mode & 0777 & ~current_umask()) != 0) {
        throw_errno(FileOp::write, final_name);
    }
    fd_.sync();
    const struct stat written = fd_.status();
    if (temp_name_.empty()) {
        // Nothing under the final name: the link publishes the file in one step.
        const int linked = link_unnamed(fd_.get(), folder, final_name);
        if (linked == 0) {
            committed_ = true;
        } else {
            // The name taken: the file is named otherwise, then renamed over it.
            if (linked != EEXIST) throw cannot_create(linked);
            for (int attempt = 0; temp_name_.empty() && attempt < 100; ++attempt) {
                std::string name = random_temp_name();
                const int named = link_unnamed(fd_.get(), folder, name);
                if (named == 0) temp_name_ = std::move(name);
                if (named != 0 && named != EEXIST) throw cannot_create(named);
            }
            if (temp_name_.empty()) throw cannot_create(EEXIST);
        }
    }
    if (!committed_) {
        if (::renameat(folder, temp_name_.c_str(), folder, final_name.c_str()) != 0) {
            throw cannot_create(errno);
        }
        committed_ = true;
    }
    fd_.reset();
    // Make the new name itself durable; a failure here no longer endangers any data.
    ::fsync(folder);
    return written;
}

mode_t current_umask() {
    // umask() can only be read by setting it, which would race with other threads.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 077;  // unknown: never wider than the owner's
}

std::string parent_folder(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string file_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace ostrivan::core
