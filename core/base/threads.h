#pragma once
// The threads an object owns. Every thread of the core is started here, so that a
// failure to start one is an error of the file at hand (a CoreError with the
// platform's reason), never an abort, and every one is joined by its owner: asked to
// stop through its stop token first, or left to end on its own. A thread wipes the
// stack its work used before it ends.

#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

namespace ostrivan::core {

class Threads {
  public:
    using Body = std::function<void(std::stop_token)>;

    Threads() = default;
    /// Asks every thread to stop and joins it.
    ~Threads() { stop(); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

    /// Starts one more thread running `body`. Throws CoreError when the platform cannot
    /// start it; the threads started before keep running.
    void start(Body body);
    /// Waits for every thread to end on its own.
    void join();
    /// Asks every thread to stop (a body waiting on a condition_variable_any with its
    /// token wakes), then joins it.
    void stop();

    [[nodiscard]] std::size_t size() const { return threads_.size(); }

  private:
    std::vector<std::jthread> threads_;
};

/// Creates the thread of Threads::start; throws std::system_error when the platform
/// cannot. Defined alone in its own file (thread_launch.cpp), so that a test program can
/// link its own in its place.
[[nodiscard]] std::jthread launch_thread(Threads::Body body);

/// Overwrites the stack below the caller's frame, deeper than the core's work ever goes:
/// what that work left there, its locals and the registers saved there on its way (the
/// dynamic linker saves them all when it binds a library's function at its first call,
/// and a signal's frame holds them), pieces of a file's data among them. Every thread
/// started by `Threads` does so as it ends, and a run for the thread that ran it.
void wipe_stack_below();

}  // namespace ostrivan::core
