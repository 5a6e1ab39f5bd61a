#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/crypto.h"
#include "core/error.h"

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

Fd Fd::open_regular_for_reading(const std::string& path) {
    // O_NONBLOCK keeps a FIFO swapped in for the file from blocking the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) throw_errno();
    struct stat st = fd.status();
    if (S_ISDIR(st.st_mode)) throw CoreError(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) throw CoreError("not a regular file");
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) throw_errno();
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

AtomicOutput::AtomicOutput(const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint8_t random[6];
        random_bytes(random);
        char name[40];
        std::snprintf(name, sizeof name, ".ostrivan-%02x%02x%02x%02x%02x%02x.tmp", random[0],
                      random[1], random[2], random[3], random[4], random[5]);
        temp_path_ = join_path(folder, name);
        // Mode 0666 lets the umask decide, as for any newly created file.
        int fd =
            ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            fd_ = Fd(fd);
            return;
        }
        if (errno != EEXIST) throw_errno();
    }
    throw CoreError(errno_text(EEXIST));
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) {
        fd_.reset();
        ::unlink(temp_path_.c_str());
    }
}

struct stat AtomicOutput::commit(const std::string& final_path) {
    fd_.sync();
    struct stat written = fd_.status();
    fd_.reset();
    if (::rename(temp_path_.c_str(), final_path.c_str()) != 0) throw_errno();
    committed_ = true;
    // Make the rename itself durable; a failure here no longer endangers any data.
    std::string folder = parent_folder(final_path);
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return written;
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
