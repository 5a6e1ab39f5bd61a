#pragma once
// Scoped changes to the test process's own settings (umask, file size limit, time
// zone), each undone when the guard goes out of scope; and work run as a user whose
// permission bits hold, when the tests run as root.

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace ostrivan::testing {

class UmaskGuard {
  public:
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

  private:
    mode_t old_;
};

/// Limits the size of any file this process writes, so a write beyond `bytes` fails
/// with EFBIG ("File too large") as on a full disk. Unlike permissions, the limit
/// also holds for root.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int);
};

/// Sets the TZ variable (a POSIX zone text such as "XYZ-5:30", so no zone database is
/// needed) for the guard's lifetime.
class TimeZoneGuard {
  public:
    explicit TimeZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneGuard() {
        old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

  private:
    std::optional<std::string> old_;
};

/// True when permission bits do not hold for this process (root).
inline bool permissions_bypassed() {
    return ::geteuid() == 0;
}

/// The user and group that work runs as where root would pass every permission check.
inline constexpr uid_t UNPRIVILEGED = 65534;  // nobody

/// Gives `path`, and everything below it, to UNPRIVILEGED when this process is root, so
/// that work run there by `where_permissions_hold` owns it.
inline void give_to_unprivileged(const std::filesystem::path& path) {
    if (!permissions_bypassed()) return;
    auto give = [](const std::filesystem::path& p) {
        if (::lchown(p.c_str(), UNPRIVILEGED, UNPRIVILEGED) != 0) {
            throw std::runtime_error("lchown failed: " + p.string());
        }
    };
    give(path);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        give(entry.path());
}

/// What `work` returns, run where permission bits hold: in this process, or when it is
/// root, in a child process as UNPRIVILEGED (no supplementary groups), its text sent
/// back through a pipe. Nothing when the child could not become that user or failed.
inline std::optional<std::string> where_permissions_hold(const std::function<std::string()>& work) {
    if (!permissions_bypassed()) return work();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(UNPRIVILEGED, UNPRIVILEGED, UNPRIVILEGED) != 0 ||
            ::setresuid(UNPRIVILEGED, UNPRIVILEGED, UNPRIVILEGED) != 0) {
            ::_exit(3);
        }
        const std::string text = work();
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(ends[1], text.data() + at, text.size() - at);
            if (n <= 0) ::_exit(4);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

}  // namespace ostrivan::testing
