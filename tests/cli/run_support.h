#pragma once
// Runs the real program as a child process, with standard output and standard error
// captured separately and its exit status kept.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace ostrivan::testing {

/// What a finished run left behind. `status` is the exit status, or 128 + the signal
/// number when a signal ended the process.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// A pipe whose ends are closed when it goes away.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    }
    ~Pipe() { close_all(); }
    void close_end(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    void close_all() {
        close_end(0);
        close_end(1);
    }
};

/// How to start the program: its arguments, changes to the environment, and the
/// descriptors for its standard streams (-1: /dev/null for input, a captured pipe for
/// output and errors).
struct Launch {
    std::vector<std::string> args;
    /// A program that runs this one, with its own arguments (e.g. setpriv ... --).
    std::vector<std::string> wrapper;
    /// Variables to set (a value) or remove (nullopt).
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    int in = -1;
    int out = -1;
    int err = -1;
    /// The program itself (a copy of it may stand in another folder).
    std::string program = OSTRIVAN_BINARY;
};

/// The current environment with `changes` applied, as "NAME=value" texts.
inline std::vector<std::string> changed_environment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& change : changes) replaced |= text.rfind(change.first + "=", 0) == 0;
        if (!replaced) env.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

/// The program, running with `args` after its name; stdin is /dev/null unless the
/// launch gives another. The child is killed and reaped if the object goes away
/// before `finish`.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args)
        : Child(Launch{args, {}, {}, -1, -1, -1}) {}

    explicit Child(const Launch& launch) {
        std::vector<char*> argv;
        for (const auto& arg : launch.wrapper) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(const_cast<char*>(launch.program.c_str()));
        for (const auto& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env_text = changed_environment(launch.env);
        std::vector<char*> env;
        for (auto& entry : env_text) env.push_back(entry.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (launch.in >= 0) {
            posix_spawn_file_actions_adddup2(&actions, launch.in, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, launch.out >= 0 ? launch.out : out_.fd[1], 1);
        posix_spawn_file_actions_adddup2(&actions, launch.err >= 0 ? launch.err : err_.fd[1], 2);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("posix_spawn failed");
        out_.close_end(1);
        err_.close_end(1);
        if (launch.out >= 0) out_.close_end(0);
        if (launch.err >= 0) err_.close_end(0);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    /// Reads output until standard output holds `needle` (true) or is closed (false).
    bool wait_for_output(const std::string& needle) { return wait_for(result_.out, needle); }
    /// The same for standard error.
    bool wait_for_error(const std::string& needle) { return wait_for(result_.err, needle); }

    /// Closes this end of the child's standard output: its next write there fails.
    void close_output() { out_.close_end(0); }

    /// What was read so far.
    const RunResult& seen() const { return result_; }

    /// Reads everything the child writes, then reaps it.
    RunResult finish() {
        while (pump()) {
        }
        return reap();
    }

    /// As `finish`, for a child that may never end by itself: one still running after
    /// `limit_ms` is killed, and `killed` says so. A test that waits on it cannot hang.
    RunResult finish_within(int limit_ms) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            if (!pump(static_cast<int>(std::min<std::int64_t>(left.count(), 100)))) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) return settle(status);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        killed = true;
        ::kill(pid_, SIGKILL);
        while (pump()) {
        }
        return reap();
    }
    /// Whether `finish_within` had to kill the child.
    bool killed = false;

  private:
    RunResult reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return settle(status);
    }
    RunResult settle(int status) {
        pid_ = -1;
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result_;
    }

    bool wait_for(const std::string& text, const std::string& needle) {
        while (text.find(needle) == std::string::npos) {
            if (!pump()) return text.find(needle) != std::string::npos;
        }
        return true;
    }

    /// Reads what is available from the open pipes, waiting at most `timeout_ms` (-1:
    /// as long as it takes) for something; false once both are closed.
    bool pump(int timeout_ms = -1) {
        std::array<pollfd, 2> fds{pollfd{out_.fd[0], POLLIN, 0}, pollfd{err_.fd[0], POLLIN, 0}};
        if (fds[0].fd < 0 && fds[1].fd < 0) return false;
        if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return true;  // try again
        drain(fds[0], out_, result_.out);
        drain(fds[1], err_, result_.err);
        return true;
    }
    static void drain(const pollfd& p, Pipe& pipe, std::string& into) {
        if (p.fd < 0 || p.revents == 0) return;
        char buffer[65536];
        ssize_t n = ::read(p.fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            pipe.close_end(0);
        }
    }

    Pipe out_;
    Pipe err_;
    pid_t pid_ = -1;
    RunResult result_;
};

/// Runs the program to its end.
inline RunResult run_program(const std::vector<std::string>& args) {
    return Child(args).finish();
}
inline RunResult run_program(const Launch& launch) {
    return Child(launch).finish();
}

/// `text` split at line feeds; a final line feed ends the last line.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The line standard error begins with when a password among the most common ones
/// encrypts.
inline const std::string COMMON_PASSWORD_WARNING =
    "ostrivan: warning: this password would fall to a guessing attack in under a day (among "
    "the most common passwords: guessed at once)\n";

/// The five header lines of a console run.
inline std::vector<std::string> header_lines(const std::string& mode, std::size_t count) {
    return {"", "Ostrivan v2.0.0", "Mode: " + mode,
            "Processing " + std::to_string(count) + " path(s)...", ""};
}

}  // namespace ostrivan::testing
