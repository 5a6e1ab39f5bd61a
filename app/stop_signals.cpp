#include "app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ostrivan {
namespace {

constexpr std::array<int, 3> STOP_SIGNALS = {SIGINT, SIGTERM, SIGHUP};

// What the handler may touch: lock-free atomics and a descriptor, nothing else.
std::atomic<int> caught_signal{0};
std::atomic<std::atomic<bool>*> run_to_stop{nullptr};
std::atomic<int> wake_fd{-1};
std::atomic<SignalAction> signal_action{SignalAction::stop_cleanly};
// Handlers between reading the flag or the descriptor and being done with them: what
// they read stays valid until this is back at zero.
std::atomic<int> handlers_running{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<SignalAction>::is_always_lock_free);

std::array<struct sigaction, STOP_SIGNALS.size()> previous;
std::array<bool, STOP_SIGNALS.size()> installed{};
std::array<int, 2> wake_pipe = {-1, -1};

bool ignored(int signal_number) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) return false;
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void on_stop_signal(int signal_number) {
    if (signal_action.load() == SignalAction::end_at_once) StopSignals::end_by(signal_number);
    const int saved_errno = errno;
    ++handlers_running;
    int none = 0;
    caught_signal.compare_exchange_strong(none, signal_number);
    if (std::atomic<bool>* stop = run_to_stop.load()) *stop = true;
    const int fd = wake_fd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);  // full pipe: already awake
    }
    --handlers_running;
    errno = saved_errno;
}

/// Waits for handlers that may still hold what was just taken from them: one that
/// starts from now on reads the new values. A handler on this very thread has ended
/// before this runs; one on another thread is a few instructions from its end.
void wait_for_running_handlers() {
    while (handlers_running.load() != 0) std::this_thread::yield();
}

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int stop_signal : STOP_SIGNALS) sigaddset(&set, stop_signal);
    return set;
}

}  // namespace

StopSignals::StopSignals(SignalAction action) {
    if (wake_pipe[0] >= 0) throw std::logic_error("StopSignals is already in place");
    if (::pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create the signal pipe");
    }
    caught_signal = 0;
    signal_action = action;
    wake_fd = wake_pipe[1];
    struct sigaction handler {};
    handler.sa_handler = on_stop_signal;
    // Interrupted reads and writes carry on; a prompt that must notice polls instead.
    handler.sa_flags = SA_RESTART;
    handler.sa_mask = stop_signal_set();
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        installed[i] =
            !ignored(STOP_SIGNALS[i]) && ::sigaction(STOP_SIGNALS[i], &handler, &previous[i]) == 0;
    }
}

StopSignals::~StopSignals() {
    // None of the signals reaches this thread until the pipe is gone, so a handler here
    // cannot interrupt the wait below; one that comes meanwhile takes the previous action
    // once they are let through again.
    const sigset_t stop_set = stop_signal_set();
    sigset_t mask_before;
    ::pthread_sigmask(SIG_BLOCK, &stop_set, &mask_before);
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        if (installed[i]) ::sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
        installed[i] = false;
    }
    run_to_stop = nullptr;
    wake_fd = -1;
    // A handler on another thread may have read the descriptor before: closed under
    // it, its number could be another file's by the time the handler writes.
    wait_for_running_handlers();
    for (int& fd : wake_pipe) {
        ::close(fd);
        fd = -1;
    }
    ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
}

void StopSignals::set_action(SignalAction action) {
    signal_action = action;
}

void StopSignals::stop_on_signal(std::atomic<bool>* stop) {
    run_to_stop = stop;
    // The flag taken off may be gone soon: no handler still holds it once this returns.
    if (stop == nullptr) wait_for_running_handlers();
    if (stop != nullptr && caught() != 0) *stop = true;
}

int StopSignals::caught() {
    return caught_signal.load();
}

int StopSignals::notifier() const {
    return wake_pipe[0];
}

void StopSignals::end_by(int signal_number) {
    ::signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);  // only if the default action did not end the process
}

}  // namespace ostrivan
