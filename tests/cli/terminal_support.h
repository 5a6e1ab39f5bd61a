#pragma once
// A pseudo-terminal for the program's standard input (or for a shell that runs it), with
// what it shows read back and its settings looked at.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support.h"

namespace ostrivan::testing {

/// Long enough for any program step on a loaded machine; reached only when the
/// awaited output never comes.
inline constexpr std::chrono::seconds TERMINAL_WAIT{60};

/// Whether `done` becomes true within `limit`, looked at every few milliseconds.
template <typename Condition>
bool eventually(Condition done, std::chrono::milliseconds limit = TERMINAL_WAIT) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Whether two terminal settings are the same in every flag, key and speed.
inline bool same_settings(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

class Terminal {
  public:
    Terminal() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal() {
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int slave() const { return slave_; }
    /// Once the program has it: then the terminal reports its end when the program ends.
    void let_go() {
        ::close(slave_);
        slave_ = -1;
    }
    void type(const std::string& text) {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    /// Everything the terminal showed (echo included), up to the program's end.
    std::string screen() {
        while (read_some(-1)) {
        }
        return shown_;
    }
    /// Everything shown so far.
    const std::string& shown() const { return shown_; }
    /// What the terminal shows after the previous match up to `text`, once it shows
    /// `text`; nothing if it does not within TERMINAL_WAIT. The next look starts after it.
    std::optional<std::string> read_until(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + TERMINAL_WAIT;
        std::size_t at;
        while ((at = shown_.find(text, seen_)) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) {
                return std::nullopt;
            }
        }
        std::string before = shown_.substr(seen_, at - seen_);
        seen_ = at + text.size();
        return before;
    }
    bool wait_for(const std::string& text) { return read_until(text).has_value(); }
    /// Whether whoever reads the terminal has taken everything typed, within
    /// TERMINAL_WAIT (needs the slave still open here). Polling the slave first moves
    /// what was typed but not yet handed on into the terminal's input, where it shows.
    bool typing_taken() const {
        return eventually([this] {
            pollfd input{slave_, POLLIN, 0};
            return ::poll(&input, 1, 0) == 0;
        });
    }

    struct termios settings() const {
        struct termios settings {};
        ::tcgetattr(master_, &settings);
        return settings;
    }
    bool echoes() const { return (settings().c_lflag & ECHO) != 0; }
    bool edits_lines() const { return (settings().c_lflag & ICANON) != 0; }
    /// As a terminal that sends UTF-8 is set: its line editing erases whole characters.
    void set_utf8() {
        struct termios settings {};
        ::tcgetattr(slave_, &settings);
        settings.c_iflag |= IUTF8;
        ::tcsetattr(slave_, TCSANOW, &settings);
    }

  private:
    /// Reads what is there within `timeout_ms` (-1: as long as it takes); false at the
    /// terminal's end.
    bool read_some(int timeout_ms) {
        pollfd wait{master_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, timeout_ms);
        if (ready < 0) return errno == EINTR;
        if (ready == 0) return true;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return n < 0 && errno == EINTR;
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string shown_;
    std::size_t seen_ = 0;
};

}  // namespace ostrivan::testing
