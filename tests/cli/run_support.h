#pragma once
// Runs the real program as a child process, with standard output and standard error
// captured separately and its exit status kept.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <string>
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

/// The program, running with `args` after its name; stdin is /dev/null. The child is
/// killed and reaped if the object goes away before `finish`.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>(OSTRIVAN_BINARY)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_.fd[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_.fd[1], 2);
        int rc = posix_spawn(&pid_, OSTRIVAN_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("posix_spawn failed");
        out_.close_end(1);
        err_.close_end(1);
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
    bool wait_for_output(const std::string& needle) {
        while (result_.out.find(needle) == std::string::npos) {
            if (!pump()) return result_.out.find(needle) != std::string::npos;
        }
        return true;
    }

    /// Reads everything the child writes, then reaps it.
    RunResult finish() {
        while (pump()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result_;
    }

  private:
    /// Reads what is available from the open pipes; false once both are closed.
    bool pump() {
        std::array<pollfd, 2> fds{pollfd{out_.fd[0], POLLIN, 0}, pollfd{err_.fd[0], POLLIN, 0}};
        if (fds[0].fd < 0 && fds[1].fd < 0) return false;
        if (::poll(fds.data(), fds.size(), -1) < 0) return true;  // interrupted: try again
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

/// `text` split at line feeds; a final line feed ends the last line.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The five header lines of a console run.
inline std::vector<std::string> header_lines(const std::string& mode, std::size_t count) {
    return {"", "Ostrivan v2.0.0", "Mode: " + mode,
            "Processing " + std::to_string(count) + " path(s)...", ""};
}

}  // namespace ostrivan::testing
