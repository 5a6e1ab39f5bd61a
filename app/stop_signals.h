#pragma once
// The signals that ask the program to end (SIGINT, SIGTERM, SIGHUP), turned into a
// clean stop for both front ends: the file in hand is abandoned (its temporary output
// removed, its input untouched), then the process ends by the same signal, so that
// whoever sent it sees the usual status (128 + n in a shell).
//
// A signal that was ignored when the program started (SIGHUP under nohup, SIGINT for a
// background job of a script) stays ignored: whoever started the program asked for that.

#include <atomic>

namespace ostrivan {

/// What a caught signal does.
enum class SignalAction {
    /// Recorded, for the program to stop cleanly (`caught`, `notifier`, `stop_on_signal`).
    stop_cleanly,
    /// Ends the process at once from the handler, as if it had never been caught: for
    /// a time when there is nothing to clean up and the program may be blocked.
    end_at_once,
};

/// Catches the three signals while it exists, except those ignored when it was made;
/// the previous actions come back when it goes. One at a time. Throws std::system_error
/// when it cannot be set up (no descriptors left for its pipe).
class StopSignals {
  public:
    explicit StopSignals(SignalAction action = SignalAction::stop_cleanly);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Changes what a signal caught from now on does.
    void set_action(SignalAction action);

    /// The flag a signal sets at once, from the handler itself, to stop a run (the
    /// console's, which runs on the main thread); nullptr for none. A signal caught
    /// before is passed on at once.
    void stop_on_signal(std::atomic<bool>* stop);

    /// The first signal caught since construction, or 0.
    [[nodiscard]] static int caught();

    /// A descriptor that becomes readable once a signal was caught, for an event loop.
    [[nodiscard]] int notifier() const;

    /// Puts back the default action of the signal and raises it, so the process ends
    /// as if the signal had never been caught. Safe to call from a signal handler.
    [[noreturn]] static void end_by(int signal_number);
};

}  // namespace ostrivan
