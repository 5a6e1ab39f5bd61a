#pragma once
// Thread starts made to fail, as on a system with no room for another thread. A test
// program linked with thread_launch_seam.cpp creates the core's threads through it
// instead of the core's own launch_thread(); every start goes through until a test asks.

namespace ostrivan::testing {

/// While it lives, every thread the core starts after the first `starts` fails to start.
class FailingThreadStarts {
  public:
    explicit FailingThreadStarts(int starts);
    ~FailingThreadStarts();
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;
};

}  // namespace ostrivan::testing
