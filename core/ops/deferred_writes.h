#pragma once
// Positioned writes into an output from any thread, whose failure waits its turn in the
// order of checks.

#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>

#include "core/base/error.h"
#include "core/io/file_io.h"

namespace ostrivan::core {

/// The first failure is kept and every later write skipped, so that the failure is
/// reported only after the checks that precede writing in the order of checks; the
/// output is emptied at once, so that a full disk gets its space back while the read
/// ends.
class DeferredWrites {
  public:
    explicit DeferredWrites(AtomicOutput& out) : out_(out) {}

    void write(std::span<const std::uint8_t> data, std::uint64_t offset);
    /// True once a write failed: nothing more reaches the output.
    [[nodiscard]] bool failed() const { return failed_.load(); }
    /// Throws the first failure, if any.
    void rethrow() const;

  private:
    AtomicOutput& out_;
    std::atomic<bool> failed_{false};
    // Held shared by each write and alone by the first failure, so that no write still
    // under way extends the output again once it was emptied.
    mutable std::shared_mutex mutex_;
    std::optional<Failure> error_;
};

}  // namespace ostrivan::core
