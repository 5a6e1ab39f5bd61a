#include "core/batch/progress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "core/base/messages.h"

namespace ostrivan::core {
namespace {

constexpr std::int64_t SETTLED_MS = 1000;       // no rate, and no text, before this
constexpr std::int64_t TEXT_INTERVAL_MS = 250;  // at most four changes a second

}  // namespace

RunProgress::RunProgress(MillisecondClock clock) : clock_(std::move(clock)) {}

void RunProgress::reset() {
    *this = RunProgress(std::move(clock_));
}

void RunProgress::update(const RunEvent& event) {
    switch (event.kind) {
        case EventKind::run_sized:
            count_ = event.count;
            run_bytes_ = event.size;
            break;
        case EventKind::file_started: {
            const std::int64_t now = clock_();
            if (!started_ms_) started_ms_ = now;
            file_started_ms_ = now;
            index_ = event.index;
            size_ = event.size;
            done_ = 0;
            in_file_ = true;
            count_ = std::max(count_, event.count);
            break;
        }
        case EventKind::bytes_done:
            if (in_file_ && event.index == index_) done_ = std::max(done_, event.done);
            break;
        case EventKind::file_done:
        case EventKind::file_failed:
        case EventKind::failed_outside:
            if (!in_file_ || event.index != index_) break;
            // A failed file worked through only what it reached; the rest of it is no
            // longer to come either way.
            worked_bytes_ += event.kind == EventKind::file_done ? size_ : done_;
            ended_bytes_ += size_;
            done_ = event.kind == EventKind::file_done ? size_ : done_;
            in_file_ = false;
            break;
        case EventKind::completed:
            completed_ = true;
            if (event.outcome && event.outcome->worked_through_list) percent_ = 100;
            text_.clear();
            return;
        case EventKind::path_empty:
        case EventKind::folder_unread:
        case EventKind::folder_skipped:
        case EventKind::entry_skipped:
        case EventKind::not_shredded:
        case EventKind::replaced:
            return;
    }
    if (count_ > 0 && !completed_) {
        const double file =
            size_ > 0 ? static_cast<double>(std::min(done_, size_)) / static_cast<double>(size_)
                      : 0.0;
        percent_ = std::max(percent_, batch_percent(index_, count_, file));
    }
}

std::optional<double> RunProgress::rate() const {
    if (!started_ms_) return std::nullopt;
    const std::int64_t elapsed = clock_() - *started_ms_;
    const std::uint64_t worked = worked_bytes_ + (in_file_ ? done_ : 0);
    if (elapsed < SETTLED_MS || worked == 0) return std::nullopt;
    return static_cast<double>(worked) * 1000.0 / static_cast<double>(elapsed);
}

std::optional<std::int64_t> RunProgress::time_left_ms() const {
    const auto per_second = rate();
    if (!per_second) return std::nullopt;
    const std::uint64_t passed = ended_bytes_ + (in_file_ ? done_ : 0);
    const std::uint64_t left = run_bytes_ > passed ? run_bytes_ - passed : 0;
    return static_cast<std::int64_t>(static_cast<double>(left) * 1000.0 / *per_second);
}

std::int64_t RunProgress::file_elapsed_ms() const {
    return in_file_ ? clock_() - file_started_ms_ : 0;
}

const std::string& RunProgress::text() {
    if (completed_ || !started_ms_) {
        text_.clear();
        return text_;
    }
    const std::int64_t now = clock_();
    if (now - *started_ms_ < SETTLED_MS) return text_;
    if (!text_ms_ || now - *text_ms_ >= TEXT_INTERVAL_MS) refresh_text(now);
    return text_;
}

void RunProgress::refresh_text(std::int64_t now) {
    std::string text = "file " + std::to_string(index_ + 1) + " of " +
                       std::to_string(std::max(count_, index_ + 1)) + " - " +
                       std::to_string(percent_) + "%";
    if (const auto per_second = rate()) {
        text += " - " + rate_text(*per_second);
        if (const auto left = time_left_ms()) text += " - " + duration_text(*left) + " left";
    }
    text_ = std::move(text);
    text_ms_ = now;
}

std::string duration_text(std::int64_t milliseconds) {
    const std::int64_t seconds = (std::max<std::int64_t>(milliseconds, 0) + 999) / 1000;
    const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char text[48];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, m, s);
    }
    return text;
}

std::string rate_text(double bytes_per_second) {
    const double mb = bytes_per_second / 1e6;
    char text[48];
    if (mb < 10.0) {
        std::snprintf(text, sizeof text, "%.1f MB/s", mb);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 " MB/s", static_cast<std::int64_t>(mb));
    }
    return text;
}

}  // namespace ostrivan::core
