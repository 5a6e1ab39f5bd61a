#include "app/password_input.h"

#include <openssl/crypto.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/stop_signals.h"

namespace ostrivan {
namespace {

// A terminal's line holds at most 4095 characters in canonical mode.
constexpr std::size_t MAX_LINE = 4096;

/// Echo off while it exists; the terminal's settings come back when it goes.
class NoEcho {
  public:
    explicit NoEcho(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        struct termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;  // the Enter still moves to the next line
        // Whatever was typed before the prompt is dropped rather than taken as the password.
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() { restore(); }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

    void restore() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
        active_ = false;
    }

  private:
    int fd_;
    struct termios saved_ {};
    bool active_ = false;
};

/// One line from the terminal, without its line feed; nothing at end of input or on
/// a line too long to be a password.
std::optional<core::SecureBytes> read_line(int fd, int wake_fd, NoEcho& echo) {
    core::SecureBytes buffer(MAX_LINE);
    std::size_t length = 0;
    for (;;) {
        // Waiting on the signal pipe too: a stop signal that comes before the wait
        // begins is seen all the same.
        std::array<pollfd, 2> wait{pollfd{fd, POLLIN, 0}, pollfd{wake_fd, POLLIN, 0}};
        if (::poll(wait.data(), wait.size(), -1) < 0 && errno != EINTR) return std::nullopt;
        if (const int caught = StopSignals::caught()) {
            echo.restore();
            StopSignals::end_by(caught);
        }
        if (wait[0].revents == 0) continue;
        const ssize_t n = ::read(fd, buffer.data() + length, buffer.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            return length > 0 ? std::optional(core::SecureBytes(buffer.data(), length))
                              : std::nullopt;
        length += static_cast<std::size_t>(n);
        if (auto* end = static_cast<std::uint8_t*>(std::memchr(buffer.data(), '\n', length))) {
            return core::SecureBytes(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
        }
        if (length == buffer.size()) return std::nullopt;
    }
}

/// Echo is off before the prompt shows, so nothing typed after it is ever echoed.
std::optional<core::SecureBytes> ask(int terminal, int wake_fd, std::FILE* prompt_stream,
                                     const char* prompt, NoEcho& echo) {
    std::fputs(prompt, prompt_stream);
    std::fflush(prompt_stream);
    return read_line(terminal, wake_fd, echo);
}

}  // namespace

std::optional<core::SecureBytes> take_password_from_environment() {
    char* value = std::getenv(PASSWORD_VARIABLE);
    if (value == nullptr) return std::nullopt;
    const std::size_t length = std::strlen(value);
    core::SecureBytes password(value, length);
    OPENSSL_cleanse(value, length);
    ::unsetenv(PASSWORD_VARIABLE);
    return password;
}

std::variant<core::SecureBytes, PromptFailure> prompt_for_password(int terminal,
                                                                   const StopSignals& signals,
                                                                   std::FILE* prompt_stream,
                                                                   bool confirm) {
    NoEcho echo(terminal);
    auto password = ask(terminal, signals.notifier(), prompt_stream, "Password: ", echo);
    if (!password) return PromptFailure{"no password was entered"};
    if (!confirm) return std::move(*password);
    auto again = ask(terminal, signals.notifier(), prompt_stream, "Repeat password: ", echo);
    if (!again) return PromptFailure{"no password was entered"};
    if (again->size() != password->size() ||
        CRYPTO_memcmp(again->data(), password->data(), password->size()) != 0) {
        return PromptFailure{"the passwords do not match"};
    }
    return std::move(*password);
}

}  // namespace ostrivan
