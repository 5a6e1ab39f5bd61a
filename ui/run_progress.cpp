/*
 * Turns a job's progress reports into a line of text with the pace and the time left. update()
 * measures from the moment the file in hand began, so the rate is an average over that file, not a
 * momentary speed. Sizes of files already passed add up in before_bytes_, which is set against the
 * run's total to find what remains. reset() drops that total too, so set_run_bytes() has to come
 * after it.
 */
#include "ui/run_progress.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace ostrivan {
namespace {

constexpr qint64 MIN_INTERVAL_MS = 250;  // at most four changes a second
constexpr qint64 LONG_FILE_MS = 1000;    // shorter files get no text

}  // namespace

MillisecondClock steady_clock_ms() {
    return [] {
        static QElapsedTimer timer;
        if (!timer.isValid()) timer.start();
        return timer.elapsed();
    };
}

RunProgressText::RunProgressText(MillisecondClock clock) : clock_(std::move(clock)) {}

int run_percent(int index, int count, qint64 done, qint64 size) {
    if (count <= 0) return 0;
    const double file = size > 0 ? static_cast<double>(std::clamp<qint64>(done, 0, size)) /
                                       static_cast<double>(size)
                                 : 0.0;
    return std::clamp(static_cast<int>((index + file) / count * 100.0), 0, 100);
}

void RunProgressText::reset() {
    index_ = -1;
    size_ = 0;
    before_bytes_ = 0;
    run_bytes_ = 0;
    text_.clear();
}

const QString& RunProgressText::update(int index, int count, qint64 done, qint64 size) {
    const qint64 now = clock_();
    if (index != index_) {  // a new file begins
        // After reset() index_ is -1, so the first file adds nothing here.
        if (index_ >= 0 && index > index_) before_bytes_ += size_;
        index_ = index;
        size_ = size;
        started_ms_ = now;
        text_.clear();
        return text_;
    }
    if (done == 0) {  // the same file begins again
        // Timing afresh keeps the earlier pass out of the rate.
        started_ms_ = now;
        text_.clear();
        return text_;
    }
    const qint64 elapsed = now - started_ms_;
    if (done <= 0 || size <= 0 || elapsed <= 0) return text_;
    if (!text_.isEmpty() && now - changed_ms_ < MIN_INTERVAL_MS) return text_;
    const double per_ms = static_cast<double>(done) / static_cast<double>(elapsed);
    // The file's whole time at this pace: 50 MB of 200 MB done in 100 ms predicts 400 ms, so no
    // text appears.
    if (text_.isEmpty() && static_cast<double>(size) / per_ms <= LONG_FILE_MS) return text_;
    const qint64 file_left = size > done ? size - done : 0;
    // While run_bytes_ is 0 the second value is negative and the file's own rest wins. With 1000
    // bytes in the run, 300 before this file and 100 done, it is 600.
    const qint64 left = std::max(file_left, run_bytes_ - before_bytes_ - done);
    text_ = QString("file %1 of %2 - %3% - %4 - %5 left")
                .arg(index + 1)
                .arg(count)
                .arg(run_percent(index, count, done, size))
                .arg(rate_text(per_ms * 1000.0))
                .arg(duration_text(static_cast<qint64>(static_cast<double>(left) / per_ms)));
    changed_ms_ = now;
    return text_;
}

QString duration_text(qint64 milliseconds) {
    // 61001 ms becomes 62 s, shown as "1:02".
    const qint64 seconds = (milliseconds + 999) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    return QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

QString rate_text(double bytes_per_second) {
    const double mb = bytes_per_second / 1e6;
    return mb < 10.0 ? QString("%1 MB/s").arg(mb, 0, 'f', 1)
                     : QString("%1 MB/s").arg(static_cast<qint64>(mb));
}

}  // namespace ostrivan
