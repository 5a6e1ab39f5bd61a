#pragma once
// Catching a run in the middle of a file, without relying on timing: the process is
// stopped (SIGSTOP) at a moment when it provably has a partial output open, so
// whatever is sent to it next arrives while that file is in hand.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace ostrivan::testing {

/// The state letter of `pid` from /proc ('Z' once ended, '?' once reaped).
inline char process_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

/// True while `pid` has a partial output open in `folder`: a hidden temporary file of
/// the program's, or a file that has no name yet.
inline bool writing_output(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, static_cast<std::size_t>(n));
        if (path.rfind(folder + "/", 0) != 0) continue;
        const std::string name = path.substr(folder.size() + 1);
        found |= name.rfind(".ostrivan-", 0) == 0 || path.ends_with(" (deleted)");
    }
    ::closedir(dir);
    return found;
}

/// Leaves `pid` stopped by SIGSTOP while it writes a partial output in `folder` and
/// returns true; false if the process ended first. The caller sends SIGCONT.
inline bool stop_while_writing(pid_t pid, const std::string& folder) {
    for (;;) {
        const char state = process_state(pid);
        if (state == 'Z' || state == '?') return false;
        if (writing_output(pid, folder)) {
            ::kill(pid, SIGSTOP);
            while (process_state(pid) != 'T' && process_state(pid) != 'Z') {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (writing_output(pid, folder)) return true;
            ::kill(pid, SIGCONT);  // that file was done just before: catch the next one
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

/// A file of `size` zero bytes that takes no room on the disk.
inline void write_sparse_file(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0) throw std::runtime_error("cannot make " + path);
    ::close(fd);
}

/// Names in `folder` that are partial outputs left behind.
inline std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& name : list_names(folder)) {
        if (name.rfind(".ostrivan-", 0) == 0) found.push_back(name);
    }
    return found;
}

}  // namespace ostrivan::testing
