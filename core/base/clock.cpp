#include "core/base/clock.h"

#include <chrono>

namespace ostrivan::core {

std::int64_t steady_milliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace ostrivan::core
