#include "core/base/threads.h"

#include <system_error>

#include "core/base/error.h"

namespace ostrivan::core {

void Threads::start(Body body) {
    threads_.reserve(threads_.size() + 1);
    try {
        threads_.push_back(launch_thread(std::move(body)));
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

}  // namespace ostrivan::core
