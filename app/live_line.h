#pragma once
// The console's live line: for a file that takes more than a second, one line on
// standard error, rewritten in place, with the share of the file done, its bytes,
// the speed and the time left. Standard output never holds it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace ostrivan {

/// The text of the live line, e.g. "41% - 412.3 of 1005.0 MB - 310.2 MB/s - 0:02 left".
/// `elapsed_ms` is the time since the file began; the time left is left out while
/// nothing is done yet.
[[nodiscard]] std::string live_line_text(std::int64_t done, std::int64_t size,
                                         std::int64_t elapsed_ms);

class LiveLine {
  public:
    /// Milliseconds on a steady clock.
    using Clock = std::function<std::int64_t()>;

    /// Writes to `stream` only when `enabled` (standard error is a terminal).
    LiveLine(std::FILE* stream, bool enabled, Clock clock = steady_milliseconds);

    /// A progress update of file `index`: `done` of `size` bytes. A new index, or
    /// `done` 0, begins a file.
    void update(int index, std::int64_t done, std::int64_t size);

    /// Erases the line, if one is shown, so that the next line starts clean.
    void clear();

    /// Milliseconds since an arbitrary start, on the system's steady clock.
    static std::int64_t steady_milliseconds();

  private:
    std::FILE* stream_;
    bool enabled_;
    Clock clock_;
    int index_ = -1;
    std::int64_t started_ms_ = 0;
    bool shown_ = false;
};

}  // namespace ostrivan
