#include "app/live_line.h"

namespace ostrivan {
namespace {

constexpr char ERASE[] = "\r\x1b[K";  // back to the start of the line, clear to its end

}  // namespace

void LiveLine::show(std::string_view text) {
    if (!enabled_ || text.empty()) return;
    std::fputs(ERASE, stream_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
    shown_ = true;
}

void LiveLine::clear() {
    if (!shown_) return;
    std::fputs(ERASE, stream_);
    std::fflush(stream_);
    shown_ = false;
}

}  // namespace ostrivan
