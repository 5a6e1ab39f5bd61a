#pragma once
// Runs a program as a child process with a limit on its open descriptors, as `ulimit -n`
// would, and measures its peak memory (resident set) from the kernel's account of it.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace ostrivan::testing {

/// What a limited run left: exit status (128 + signal number when a signal ended it),
/// its output and its peak resident memory.
struct LimitedRun {
    int status = -1;
    std::string out;
    std::string err;
    long peak_kib = 0;
};

/// Runs `argv` (the program first) in `cwd` (when given) with at most `descriptors`
/// open descriptors and nothing but standard input (/dev/null), output and error open
/// at its start. A run still going after `limit` is killed.
inline LimitedRun run_limited(const std::vector<std::string>& argv, rlim_t descriptors,
                              const std::string& cwd = "",
                              std::chrono::seconds limit = std::chrono::seconds(300)) {
    TempDir files;
    const std::string out_path = files / "out", err_path = files / "err";
    std::vector<char*> raw;
    std::vector<std::string> args = argv;
    for (auto& arg : args) raw.push_back(arg.data());
    raw.push_back(nullptr);
    const rlimit wanted{descriptors, descriptors};

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(125);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(125);
        }
        ::close_range(3, ~0u, 0);
        if (::setrlimit(RLIMIT_NOFILE, &wanted) != 0) ::_exit(125);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    LimitedRun run;
    if (pid < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    run.peak_kib = usage.ru_maxrss;
    return run;
}

/// True in the sanitizer builds. Their shadow memory and quarantine make a process's
/// resident memory say nothing about the program's own, and their checks open
/// descriptors of their own (a check that finds none reports a fault that is not there).
inline constexpr bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace ostrivan::testing
