#include "core/io/file_io.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/crypto/crypto.h"

namespace ostrivan::core {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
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
    Fd fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) throw_errno();
    return fd;
}

struct stat Fd::status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw_errno();
    return st;
}

std::size_t Fd::read_some(std::span<std::uint8_t> out) {
    std::size_t total = 0;
    while (total < out.size()) {
        ssize_t n = ::read(fd_, out.data() + total, out.size() - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno();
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
            throw_errno();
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
            throw_errno();
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
}

void Fd::write_all_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno();
        }
        data = data.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

void Fd::sync() {
    if (::fsync(fd_) != 0) throw_errno();
}

FileLocation FileLocation::of_path(const std::string& path) {
    return {std::make_shared<const Fd>(Fd::open_folder(parent_folder(path))), file_name(path),
            path};
}

namespace {

constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

/// True when two stats of a symbolic link describe the same link: a link removed and
/// made again may get the same inode, but not the same change time and owner.
bool same_link(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_uid == b.st_uid && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

/// Opens the link `name` in `folder` through to its target, when it may be followed: only
/// a link of the user running the program is, wherever it stands, so that another user's
/// link can never make this user read a file of its choice and write that file's
/// plaintext (or container) where that user can read it. A link where the listing found
/// none is a replacement and is not followed either.
Fd open_through_link(int folder, const std::string& name,
                     const std::optional<ListedIdentity>& listed) {
    struct stat link {};
    if (::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) throw_errno();
    // It was a link a moment ago, when the open refused it.
    if (!S_ISLNK(link.st_mode)) throw CoreError(msg::file_replaced(name));
    if (link.st_uid != ::geteuid()) throw CoreError(msg::link_of_another_user(name));
    if (listed && !listed->link) throw CoreError(msg::file_replaced(name));
    Fd fd(::openat(folder, name.c_str(), READ_FLAGS));
    if (!fd.valid()) throw_errno();
    // The link followed must be the one that was checked, not one swapped in since.
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_link(now, link)) {
        throw CoreError(msg::file_replaced(name));
    }
    return fd;
}

}  // namespace

Fd FileLocation::open_for_reading() const {
    // O_NONBLOCK keeps a FIFO swapped in for the file from blocking the open, and
    // O_NOCTTY a terminal from becoming the program's own.
    Fd fd(::openat(folder->get(), name.c_str(), READ_FLAGS | O_NOFOLLOW));
    if (!fd.valid() && errno == ELOOP) fd = open_through_link(folder->get(), name, listed);
    if (!fd.valid()) throw_errno();
    const struct stat st = fd.status();
    if (S_ISDIR(st.st_mode)) throw CoreError(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) throw CoreError(msg::NOT_REGULAR_FILE);
    // What was opened, not what the name shows now, is what must be the file listed.
    if (listed && (!listed->identified || st.st_dev != listed->dev || st.st_ino != listed->ino)) {
        throw CoreError(msg::file_replaced(name));
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) throw_errno();
    return fd;
}

bool FileLocation::stat_here(struct stat& st) const {
    return ::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

FileLocation FileLocation::sibling(std::string sibling_name) const {
    std::string path = join_path(parent_folder(display), sibling_name);
    return {folder, std::move(sibling_name), std::move(path)};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

std::atomic<bool> force_named_outputs{false};

std::string random_temp_name() {
    std::uint8_t random[6];
    random_bytes(random);
    char name[40];
    std::snprintf(name, sizeof name, ".ostrivan-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1],
                  random[2], random[3], random[4], random[5]);
    return name;
}

/// Gives the unnamed file `fd` the name `name` in `folder`; false when the name exists.
bool link_unnamed(int fd, int folder, const std::string& name) {
    // Naming by descriptor needs a privilege; the /proc path works for everyone.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno == EEXIST) return false;
    throw_errno();
}

/// Removes the access ACL that a default ACL of the folder gave a new file: an output
/// carries no access beyond its permission bits, whatever the folder would grant.
void drop_inherited_access(const Fd& fd) {
    if (::fremovexattr(fd.get(), "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != EOPNOTSUPP) {
        throw_errno();
    }
}

}  // namespace

AtomicOutput::AtomicOutput(std::shared_ptr<const Fd> folder) : folder_(std::move(folder)) {
    // Unnamed, the file cannot be seen, opened or left behind by anything; where the file
    // system or a missing /proc rules that out, a hidden name takes its place. Either way
    // only the owner may read it until it is complete.
    if (!force_named_outputs && ::access("/proc/self/fd", X_OK) == 0) {
        fd_ = Fd(::openat(folder_->get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd_.valid()) {
            drop_inherited_access(fd_);
            return;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw_errno();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = random_temp_name();
        fd_ = Fd(::openat(folder_->get(), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd_.valid()) {
            try {
                drop_inherited_access(fd_);
            } catch (const CoreError&) {
                ::unlinkat(folder_->get(), name.c_str(), 0);
                throw;
            }
            temp_name_ = std::move(name);
            return;
        }
        if (errno != EEXIST) throw_errno();
    }
    throw CoreError(errno_text(EEXIST));
}

AtomicOutput::~AtomicOutput() {
    if (committed_) return;
    fd_.reset();
    if (!temp_name_.empty()) ::unlinkat(folder_->get(), temp_name_.c_str(), 0);
}

void AtomicOutput::discard() {
    // Should this fail, the space comes back when the file is closed.
    [[maybe_unused]] const int failed = ::ftruncate(fd_.get(), 0);
}

void AtomicOutput::force_named(bool on) {
    force_named_outputs = on;
}

struct stat AtomicOutput::commit(const std::string& final_name, mode_t mode) {
    if (::fchmod(fd_.get(), mode & 0777 & ~current_umask()) != 0) throw_errno();
    fd_.sync();
    const struct stat written = fd_.status();
    if (temp_name_.empty()) {
        // Nothing under the final name: the link publishes the file in one step.
        if (link_unnamed(fd_.get(), folder_->get(), final_name)) {
            committed_ = true;
        } else {
            for (int attempt = 0; temp_name_.empty() && attempt < 100; ++attempt) {
                std::string name = random_temp_name();
                if (link_unnamed(fd_.get(), folder_->get(), name)) temp_name_ = std::move(name);
            }
            if (temp_name_.empty()) throw CoreError(errno_text(EEXIST));
        }
    }
    if (!committed_) {
        if (::renameat(folder_->get(), temp_name_.c_str(), folder_->get(), final_name.c_str()) !=
            0) {
            throw_errno();
        }
        committed_ = true;
    }
    fd_.reset();
    // Make the new name itself durable; a failure here no longer endangers any data.
    ::fsync(folder_->get());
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
