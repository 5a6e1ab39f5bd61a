#pragma once
// The clock that times a run's progress: the system's steady clock, or a test's own.

#include <cstdint>
#include <functional>

namespace ostrivan::core {

/// Milliseconds on a steady clock, from an arbitrary start.
using MillisecondClock = std::function<std::int64_t()>;

/// The system's steady clock, in milliseconds.
[[nodiscard]] std::int64_t steady_milliseconds();

}  // namespace ostrivan::core
