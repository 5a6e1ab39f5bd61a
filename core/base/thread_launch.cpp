// The one place a thread of the core is created, in a file of its own: a test program
// that defines launch_thread() itself is linked with its own instead of this one, so
// that it can make starts fail as a platform without room for another thread would.

#include "core/base/threads.h"

namespace ostrivan::core {

std::jthread launch_thread(Threads::Body body) {
    return std::jthread(std::move(body));
}

}  // namespace ostrivan::core
