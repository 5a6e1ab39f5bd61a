#include "thread_launch_seam.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include "core/base/threads.h"

namespace ostrivan {
namespace {

std::atomic<int> starts_left{-1};  // negative: every start is let through

/// False when this start is to fail.
bool start_allowed() {
    int left = starts_left.load();
    while (left > 0 && !starts_left.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

}  // namespace

namespace core {

// Stands in for the core's own definition (core/base/thread_launch.cpp) in the test
// programs linked with this file.
std::jthread launch_thread(Threads::Body body) {
    if (!start_allowed()) throw std::system_error(EAGAIN, std::generic_category());
    return std::jthread(std::move(body));
}

}  // namespace core

namespace testing {

FailingThreadStarts::FailingThreadStarts(int starts) {
    starts_left = starts;
}

FailingThreadStarts::~FailingThreadStarts() {
    starts_left = -1;
}

}  // namespace testing
}  // namespace ostrivan
