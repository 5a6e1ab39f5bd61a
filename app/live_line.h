#pragma once
// The console's live line: for a file that takes more than a second, one line on
// standard error, rewritten in place, saying where the run stands (the text of the
// run's progress model, as the window's bar shows it). Standard output never holds it.

#include <cstdio>
#include <string_view>

namespace ostrivan {

class LiveLine {
  public:
    /// Writes to `stream` only when `enabled` (standard error is a terminal).
    LiveLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

    /// Shows `text` in place of the line shown before; an empty text shows nothing.
    void show(std::string_view text);
    /// Erases the line, if one is shown, so that the next line starts clean.
    void clear();

  private:
    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
};

}  // namespace ostrivan
