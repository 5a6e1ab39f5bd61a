#pragma once
// A front end that cannot start (too few descriptors, too little memory) says so in one
// line and ends with status 2, never with an abort.

#include <exception>

namespace ostrivan {

/// The exit status of a program that could not start.
inline constexpr int CANNOT_START = 2;

/// Marks the end of the front end's start-up: a failure from here on is the run's own.
void start_up_done();

/// Whether the front end has started (start_up_done was called).
[[nodiscard]] bool start_up_is_done();

/// Prints "ostrivan: cannot start: REASON" on standard error for a failure that ended
/// the start-up (the platform's reason for a failed system call, "Out of memory" for an
/// allocation) and returns CANNOT_START. Allocates nothing, so that it works when memory
/// is what ran out.
[[nodiscard]] int cannot_start(const std::exception_ptr& failure) noexcept;

}  // namespace ostrivan
