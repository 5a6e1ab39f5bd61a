#include "core/base/threads.h"

#include <cstddef>
#include <cstring>
#include <system_error>

#include "core/base/error.h"

namespace ostrivan::core {
namespace {

/// How far below its frame `wipe_stack_below` overwrites: many times what the core's
/// deepest work takes (a few KiB, a signal's frame of the registers included).
constexpr std::size_t STACK_WIPED = 64 * 1024;

}  // namespace

void Threads::start(Body body) {
    threads_.reserve(threads_.size() + 1);
    try {
        threads_.push_back(launch_thread([body = std::move(body)](std::stop_token stop) {
            body(std::move(stop));
            wipe_stack_below();
        }));
    } catch (const std::system_error& e) {
        throw system_error(e.code().value(), FileOp::start_thread);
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

}  // namespace ostrivan::core
