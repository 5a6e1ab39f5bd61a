#include "app/live_line.h"

#include <chrono>
#include <cinttypes>

namespace ostrivan {
namespace {

// Shorter files pass without a line, so quick runs print nothing extra.
constexpr std::int64_t SHOW_AFTER_MS = 1000;
constexpr char ERASE[] = "\r\x1b[K";  // back to the start of the line, clear to its end

double megabytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / 1e6;
}

}  // namespace

std::string live_line_text(std::int64_t done, std::int64_t size, std::int64_t elapsed_ms) {
    char text[128];
    const std::int64_t percent = size > 0 ? done * 100 / size : 100;
    const double seconds = static_cast<double>(elapsed_ms) / 1000.0;
    const double speed = seconds > 0 ? megabytes(done) / seconds : 0.0;
    int n = std::snprintf(text, sizeof text, "%" PRId64 "%% - %.1f of %.1f MB - %.1f MB/s", percent,
                          megabytes(done), megabytes(size), speed);
    if (done > 0 && speed > 0 && n > 0 && static_cast<std::size_t>(n) < sizeof text) {
        const auto left =
            static_cast<std::int64_t>(megabytes(size - done) / speed + 0.5);  // seconds
        const std::int64_t hours = left / 3600, minutes = left / 60 % 60, secs = left % 60;
        if (hours > 0) {
            std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                          " - %" PRId64 ":%02" PRId64 ":%02" PRId64 " left", hours, minutes, secs);
        } else {
            std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                          " - %" PRId64 ":%02" PRId64 " left", minutes, secs);
        }
    }
    return text;
}

LiveLine::LiveLine(std::FILE* stream, bool enabled, Clock clock)
    : stream_(stream), enabled_(enabled), clock_(std::move(clock)) {}

void LiveLine::update(int index, std::int64_t done, std::int64_t size) {
    if (!enabled_) return;
    const std::int64_t now = clock_();
    if (index != index_ || done == 0) {
        index_ = index;
        started_ms_ = now;
        return;
    }
    const std::int64_t elapsed = now - started_ms_;
    if (elapsed < SHOW_AFTER_MS) return;
    std::fputs(ERASE, stream_);
    std::fputs(live_line_text(done, size, elapsed).c_str(), stream_);
    std::fflush(stream_);
    shown_ = true;
}

void LiveLine::clear() {
    if (!shown_) return;
    std::fputs(ERASE, stream_);
    std::fflush(stream_);
    shown_ = false;
}

std::int64_t LiveLine::steady_milliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace ostrivan
