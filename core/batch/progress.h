#pragma once
// How far a run is and how long the rest of it takes, from its events: one model for
// the console's live line and the window's progress bar, so that both tell the same.
//
// The rate is the run's, not the file in hand's: the bytes worked through since the
// first file began, over the time since then. A file that fails early adds only the
// bytes it worked through, and the rest of its size leaves what is still to come at
// once, so the time left never jumps at a file's boundary beyond the rate's own change.
// The time left is the bytes still to come (the rest of the file in hand and the files
// not yet begun) at that rate.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/clock.h"
#include "core/base/run_events.h"

namespace ostrivan::core {

class RunProgress {
  public:
    explicit RunProgress(MillisecondClock clock);

    /// Takes one event of the run (the others are ignored).
    void update(const RunEvent& event);
    /// Forgets the run.
    void reset();

    /// The share of the run done, in percent: file `index` (from 0) of `count` counts
    /// as (index + done / size) / count, so that at a file's start this is the percent
    /// of its progress line; it never goes back, and is 100 once the run completed.
    [[nodiscard]] int percent() const { return percent_; }
    /// Bytes a second over the run so far; nothing until the run has gone on a while.
    [[nodiscard]] std::optional<double> rate() const;
    /// The time the rest of the run takes at that rate.
    [[nodiscard]] std::optional<std::int64_t> time_left_ms() const;
    /// How long the file in hand has been worked on.
    [[nodiscard]] std::int64_t file_elapsed_ms() const;
    /// The run's progress in words, e.g. "file 2 of 11 - 17% - 241 MB/s - 0:41 left";
    /// empty until the run has gone on for a second, and again once it completed (the
    /// bar's own "100%" then says it all). It changes at most four times a second.
    [[nodiscard]] const std::string& text();

  private:
    void refresh_text(std::int64_t now);

    MillisecondClock clock_;
    std::size_t count_ = 0;
    std::uint64_t run_bytes_ = 0;
    std::size_t index_ = 0;
    std::uint64_t size_ = 0;                  // of the file in hand
    std::uint64_t done_ = 0;                  // of the file in hand
    std::uint64_t ended_bytes_ = 0;           // the sizes of the files that ended
    std::uint64_t worked_bytes_ = 0;          // the bytes worked through in the files that ended
    std::optional<std::int64_t> started_ms_;  // when the first file began
    std::int64_t file_started_ms_ = 0;
    bool in_file_ = false;
    bool completed_ = false;
    int percent_ = 0;
    std::string text_;
    std::optional<std::int64_t> text_ms_;  // when the text last changed
};

/// "0:07", "12:30", "1:02:03": a duration in whole seconds, rounded up.
[[nodiscard]] std::string duration_text(std::int64_t milliseconds);
/// "310 MB/s", or "2.5 MB/s" below ten (1 MB = 1,000,000 bytes).
[[nodiscard]] std::string rate_text(double bytes_per_second);

}  // namespace ostrivan::core
