#include "app/password_input.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/stop_signals.h"
#include "core/crypto/secure_bytes.h"

namespace ostrivan {
namespace {

// Far beyond any passphrase, within what a command line or the environment can carry
// to decrypt with (128 KiB for one argument), and a bound on the memory a paste takes.
constexpr std::size_t MAX_PASSWORD = 65536;

constexpr char NO_PASSWORD[] = "no password was entered";
constexpr char TOO_LONG[] = "the password typed is longer than 65536 bytes";

// The terminal the prompt holds, for the job-control handlers below: set before they
// are installed and not changed while they are.
int held_terminal = -1;
struct termios user_settings {};
struct termios quiet_settings {};
// Whether the prompt wants its own settings on the terminal.
std::atomic<bool> holding{false};
static_assert(std::atomic<bool>::is_always_lock_free);

/// Ctrl+Z, and reading or writing the terminal from the background, stop the process;
/// SIGCONT goes on with it; Ctrl+\ ends it.
constexpr std::array<int, 5> JOB_SIGNALS = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGQUIT};

/// Whether the terminal is this process's to set: its foreground, or no job control on
/// it at all (it is not the controlling terminal).
bool owns_terminal() {
    const pid_t foreground = ::tcgetpgrp(held_terminal);
    return foreground < 0 || foreground == ::getpgrp();
}

/// The terminal as the user had it. From the background it is left alone: whoever has
/// the terminal then has set it as they want it.
void give_back() {
    if (owns_terminal()) ::tcsetattr(held_terminal, TCSANOW, &user_settings);
}

/// The prompt's settings again, once the process is in the foreground (after `fg`);
/// nothing typed is dropped.
void take_again() {
    if (holding.load() && owns_terminal()) ::tcsetattr(held_terminal, TCSANOW, &quiet_settings);
}

struct sigaction job_action {};

/// Only async-signal-safe calls: the terminal's settings, the signal's action and mask.
void on_job_signal(int signal_number) {
    const int saved_errno = errno;
    if (signal_number == SIGCONT) {
        take_again();
        errno = saved_errno;
        return;
    }
    give_back();
    if (signal_number == SIGQUIT) StopSignals::end_by(SIGQUIT);
    // Stops here, as the signal would have without the handler. SIGCONT waits in the
    // handler's mask until this returns, and then puts the prompt's settings back.
    ::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
    ::sigaction(signal_number, &job_action, nullptr);
    errno = saved_errno;
}

/// The terminal without echo and without its own line editing while it exists, so that
/// a line of any length arrives whole (the terminal's editing keeps at most 4095
/// characters of a line and drops the rest); the prompt edits the line itself. The
/// terminal's settings come back when it goes, when the process is stopped (Ctrl+Z)
/// and when Ctrl+\ ends it; the prompt's come back when the process goes on in the
/// foreground. One at a time.
class QuietTerminal {
  public:
    /// `prompt_stream` takes the line feed after an Enter when the terminal cannot
    /// (standard input opened for reading only).
    QuietTerminal(int fd, std::FILE* prompt_stream) : fd_(fd), prompt_stream_(prompt_stream) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        struct termios quiet = saved_;
        // The signal keys too: the terminal would act on them as they arrive, before
        // the prompt could take one after Ctrl+V as it is; the prompt acts on them itself.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        held_terminal = fd_;
        user_settings = saved_;
        quiet_settings = quiet;
        holding = true;
        install_handlers();
        // Whatever was typed before the prompt is dropped rather than taken as the
        // password. Started in the background, the process stops here (SIGTTOU) until
        // it is brought to the foreground.
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~QuietTerminal() {
        restore();
        remove_handlers();
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    void restore() {
        holding = false;
        if (active_) give_back();
        active_ = false;
    }
    /// The terminal's settings as the user had them (its editing keys among them).
    const struct termios& settings() const { return saved_; }
    /// What the terminal does for a signal key (Ctrl+C, Ctrl+\, Ctrl+Z) while its own
    /// handling of them is off: drops what was typed and not yet read (unless the user's
    /// settings keep it) and sends `signal_number` to the foreground process group, the
    /// program's among them, whose handlers then act as for the key itself.
    void signal_key(int signal_number) const {
        if ((saved_.c_lflag & NOFLSH) == 0) ::tcflush(fd_, TCIFLUSH);
        const pid_t foreground = ::tcgetpgrp(fd_);
        ::kill(foreground > 0 ? -foreground : 0, signal_number);
    }
    /// Moves to the next line, as the terminal does for an Enter when it echoes.
    void new_line() const {
        if (::write(fd_, "\n", 1) == 1) return;
        std::fputc('\n', prompt_stream_);
        std::fflush(prompt_stream_);
    }

  private:
    struct Installed {
        int signal_number;
        struct sigaction previous;
    };

    /// A signal ignored when the prompt began (SIGQUIT for a background job of a
    /// script, SIGTSTP where a shell has no job control) stays ignored.
    void install_handlers() {
        job_action = {};
        job_action.sa_handler = on_job_signal;
        job_action.sa_flags = SA_RESTART;
        sigemptyset(&job_action.sa_mask);
        for (int job_signal : JOB_SIGNALS) sigaddset(&job_action.sa_mask, job_signal);
        for (int job_signal : JOB_SIGNALS) {
            Installed entry{job_signal, {}};
            if (::sigaction(job_signal, nullptr, &entry.previous) != 0) continue;
            const bool ignored =
                (entry.previous.sa_flags & SA_SIGINFO) == 0 && entry.previous.sa_handler == SIG_IGN;
            if (ignored && job_signal != SIGCONT) continue;
            if (::sigaction(job_signal, &job_action, nullptr) == 0) installed_[count_++] = entry;
        }
    }
    /// With the signals held back meanwhile, so that none meets half the actions put back.
    void remove_handlers() {
        if (count_ == 0) return;
        sigset_t job_set;
        sigset_t mask_before;
        sigemptyset(&job_set);
        for (int job_signal : JOB_SIGNALS) sigaddset(&job_set, job_signal);
        ::pthread_sigmask(SIG_BLOCK, &job_set, &mask_before);
        for (std::size_t i = 0; i < count_; ++i) {
            ::sigaction(installed_[i].signal_number, &installed_[i].previous, nullptr);
        }
        count_ = 0;
        ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    }

    int fd_;
    std::FILE* prompt_stream_;
    struct termios saved_ {};
    bool active_ = false;
    std::array<Installed, JOB_SIGNALS.size()> installed_{};
    std::size_t count_ = 0;
};

/// A line as it is typed, in memory that is wiped; it grows by copying into a larger
/// buffer and wiping the old one.
class TypedLine {
  public:
    void add(std::uint8_t byte) {
        if (length_ == bytes_.size()) {
            core::SecureBytes larger(bytes_.empty() ? 256 : 2 * bytes_.size());
            if (length_ > 0) std::memcpy(larger.data(), bytes_.data(), length_);
            bytes_ = std::move(larger);
        }
        bytes_.data()[length_++] = byte;
    }
    /// The last character: with `utf8`, all the bytes of a UTF-8 character.
    void erase_character(bool utf8) {
        while (utf8 && length_ > 0 && (last() & 0xC0) == 0x80) --length_;
        if (length_ > 0) --length_;
    }
    /// The last word and the non-word characters after it, as the terminal erases one.
    void erase_word() {
        bool seen_word = false;
        while (length_ > 0) {
            const bool word = last() < 0x80 && (std::isalnum(last()) != 0 || last() == '_');
            if (!word && seen_word) break;
            seen_word |= word;
            --length_;
        }
    }
    void clear() { length_ = 0; }
    std::size_t size() const { return length_; }
    core::SecureBytes take() const { return core::SecureBytes(bytes_.data(), length_); }

  private:
    std::uint8_t last() const { return bytes_.data()[length_ - 1]; }

    core::SecureBytes bytes_;
    std::size_t length_ = 0;
};

bool is_key(std::uint8_t byte, const struct termios& settings, int key) {
    const cc_t value = settings.c_cc[key];
    return value != _POSIX_VDISABLE && byte == value;
}

/// The signal a key sends where the user's settings make the signal keys act (Ctrl+C,
/// Ctrl+\, Ctrl+Z), or 0.
int signal_of_key(std::uint8_t byte, const struct termios& settings) {
    if ((settings.c_lflag & ISIG) == 0) return 0;
    if (is_key(byte, settings, VINTR)) return SIGINT;
    if (is_key(byte, settings, VQUIT)) return SIGQUIT;
    if (is_key(byte, settings, VSUSP)) return SIGTSTP;
    return 0;
}

/// One byte from the terminal once one is there, or nothing at its end. Waits on the
/// signal pipe too: a stop signal that comes before the wait begins is seen all the
/// same, and ends the process with the terminal given back.
std::optional<std::uint8_t> next_byte(int fd, int wake_fd, QuietTerminal& terminal) {
    for (;;) {
        std::array<pollfd, 2> wait{pollfd{fd, POLLIN, 0}, pollfd{wake_fd, POLLIN, 0}};
        if (::poll(wait.data(), wait.size(), -1) < 0 && errno != EINTR) return std::nullopt;
        if (const int caught = StopSignals::caught()) {
            terminal.restore();
            StopSignals::end_by(caught);
        }
        if (wait[0].revents == 0) continue;
        std::uint8_t byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return std::nullopt;
    }
}

/// One line typed at the terminal, edited as the terminal's own line editing does it:
/// the erase key (and both Backspace codes), the kill key (Ctrl+U) for the whole line,
/// the word-erase key (Ctrl+W), the literal-next key (Ctrl+V) for the byte after it
/// (a signal key included), the end-of-input key (Ctrl+D) on an empty line, and the
/// signal keys, which act as at the terminal. Bytes are read one at a time,
/// so whatever follows the line stays for whoever reads next. A line longer than
/// MAX_PASSWORD is read to its end and refused whole.
std::variant<core::SecureBytes, PromptFailure> read_line(int fd, int wake_fd,
                                                         QuietTerminal& terminal) {
    const struct termios& keys = terminal.settings();
    const bool utf8 = (keys.c_iflag & IUTF8) != 0;
    TypedLine line;
    bool too_long = false;
    bool literal = false;
    for (;;) {
        const std::optional<std::uint8_t> got = next_byte(fd, wake_fd, terminal);
        // The terminal went away: a line without its Enter is not a password.
        if (!got) return PromptFailure{NO_PASSWORD};
        const std::uint8_t byte = *got;
        if (literal) {
            literal = false;
        } else if (const int signal_number = signal_of_key(byte, keys)) {
            terminal.signal_key(signal_number);
            continue;
        } else if (byte == '\n' || byte == '\r') {
            terminal.new_line();
            if (too_long) return PromptFailure{TOO_LONG};
            return line.take();
        } else if (is_key(byte, keys, VEOF)) {
            if (line.size() == 0 && !too_long) return PromptFailure{NO_PASSWORD};
            continue;  // within a line it would send a part of it: nothing to do here
        } else if (is_key(byte, keys, VERASE) || byte == 0x7F || byte == '\b') {
            line.erase_character(utf8);
            continue;
        } else if (is_key(byte, keys, VKILL)) {
            line.clear();
            continue;
        } else if (is_key(byte, keys, VWERASE)) {
            line.erase_word();
            continue;
        } else if (is_key(byte, keys, VLNEXT)) {
            literal = true;
            continue;
        }
        if (line.size() == MAX_PASSWORD) {
            too_long = true;
            line.clear();
        }
        if (!too_long) line.add(byte);
    }
}

/// Echo is off before the prompt shows, so nothing typed after it is ever echoed.
std::variant<core::SecureBytes, PromptFailure> ask(int fd, int wake_fd, std::FILE* prompt_stream,
                                                   const char* prompt, QuietTerminal& terminal) {
    std::fputs(prompt, prompt_stream);
    std::fflush(prompt_stream);
    return read_line(fd, wake_fd, terminal);
}

}  // namespace

std::optional<core::SecureBytes> take_password_from_environment() {
    char* value = std::getenv(PASSWORD_VARIABLE);
    if (value == nullptr) return std::nullopt;
    const std::size_t length = std::strlen(value);
    core::SecureBytes password(value, length);
    core::wipe_bytes(value, length);
    ::unsetenv(PASSWORD_VARIABLE);
    return password;
}

std::variant<core::SecureBytes, PromptFailure> prompt_for_password(int terminal,
                                                                   const StopSignals& signals,
                                                                   std::FILE* prompt_stream,
                                                                   bool confirm) {
    QuietTerminal quiet(terminal, prompt_stream);
    auto password = ask(terminal, signals.notifier(), prompt_stream, "Password: ", quiet);
    if (!confirm || std::holds_alternative<PromptFailure>(password)) return password;
    auto again = ask(terminal, signals.notifier(), prompt_stream, "Repeat password: ", quiet);
    if (std::holds_alternative<PromptFailure>(again)) return again;
    const auto& first = std::get<core::SecureBytes>(password);
    const auto& second = std::get<core::SecureBytes>(again);
    if (!core::same_secret(first.span(), second.span())) {
        return PromptFailure{"the passwords do not match"};
    }
    return password;
}

}  // namespace ostrivan
