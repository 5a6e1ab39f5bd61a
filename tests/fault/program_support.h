#pragma once
// Runs the real program as a child process, optionally as the unprivileged user
// "nobody" (root passes every permission check, so permission faults need another
// user). Output goes to files; a run that outlives its limit is killed and reported.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/process_support.h"
#include "support.h"

extern char** environ;

namespace ostrivan::testing {

inline constexpr char SETPRIV[] = "/usr/bin/setpriv";

/// What a run left: exit status (128 + signal number when a signal ended it) and output.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

/// The program with `args` after its name, started at construction in `cwd` (when
/// given); stdin is /dev/null.
/// With `as_nobody` and when running as root, it runs as user and group 65534 with no
/// supplementary groups. Killed and reaped if still running when destroyed.
class Program {
  public:
    explicit Program(const std::vector<std::string>& args, bool as_nobody = false,
                     const std::string& cwd = "") {
        std::vector<std::string> argv;
        if (as_nobody && ::geteuid() == 0) {
            argv = {SETPRIV, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        }
        argv.push_back(OSTRIVAN_BINARY);
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& arg : argv) raw.push_back(arg.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT, 0600);
        int rc = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("posix_spawn failed");
    }
    ~Program() {
        if (pid_ > 0) kill_now();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// Standard output written so far.
    std::string out() const { return read_file(out_path_); }
    bool running() { return pid_ > 0 && !reap(WNOHANG); }
    pid_t pid() const { return pid_; }

    /// Ends the process with SIGKILL at once and reaps it.
    void kill_now() {
        ::kill(pid_, SIGKILL);
        reap(0);
    }

    /// Waits for the end, at most `limit`; a run still going then is killed, which
    /// shows as status 128 + SIGKILL (so a blocked run fails its test, never hangs it).
    Outcome finish(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (pid_ > 0) kill_now();
        return {status_, read_file(out_path_), read_file(err_path_)};
    }

  private:
    /// True once the child was reaped (its status kept).
    bool reap(int flags) {
        int status = 0;
        if (::waitpid(pid_, &status, flags) != pid_) return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return true;
    }

    TempDir files_;
    std::string out_path_ = files_ / "out";
    std::string err_path_ = files_ / "err";
    pid_t pid_ = -1;
    int status_ = -1;
};

/// Runs the program to its end.
inline Outcome run_program(const std::vector<std::string>& args, bool as_nobody = false,
                           const std::string& cwd = "") {
    return Program(args, as_nobody, cwd).finish();
}

/// Why permission faults cannot be shown here, or nothing when they can: as root the
/// program must be able to run as nobody through setpriv.
inline std::optional<std::string> permission_faults_unavailable() {
    if (::geteuid() != 0) return std::nullopt;  // permissions hold for this user already
    if (::access(SETPRIV, X_OK) != 0) return std::string("running as root without setpriv");
    if (run_program({"--cli", "-h"}, true).status != 0) {
        return std::string("the program cannot run as nobody (is its folder reachable?)");
    }
    return std::nullopt;
}

}  // namespace ostrivan::testing
