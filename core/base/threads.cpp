#include "core/base/threads.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>

#include "core/base/error.h"

namespace ostrivan::core {
namespace {

std::atomic<int> starts_left{-1};  // negative: every start is let through

/// How far below its frame `wipe_stack_below` overwrites: many times what the core's
/// deepest work takes (a few KiB, a signal's frame of the registers included).
constexpr std::size_t STACK_WIPED = 64 * 1024;

/// False when the test hook says this start fails.
bool start_allowed() {
    int left = starts_left.load();
    while (left > 0 && !starts_left.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

}  // namespace

void Threads::start(Body body) {
    threads_.reserve(threads_.size() + 1);
    try {
        if (!start_allowed()) throw std::system_error(EAGAIN, std::generic_category());
        threads_.emplace_back([body = std::move(body)](std::stop_token stop) {
            body(std::move(stop));
            wipe_stack_below();
        });
    } catch (const std::system_error& e) {
        throw CoreError(errno_text(e.code().value()));
    }
}

void Threads::join() {
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void Threads::stop() {
    for (auto& thread : threads_) thread.request_stop();
    join();
}

[[gnu::noinline]] void wipe_stack_below() {
    unsigned char below[STACK_WIPED];
    // explicit_bzero, unlike memset, is never left out for memory no longer read.
    ::explicit_bzero(below, sizeof below);
}

void fail_thread_starts_after(int starts) {
    starts_left = starts;
}

}  // namespace ostrivan::core
