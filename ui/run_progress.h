#pragma once
// The progress bar's text for a long file: where the run stands, how fast the file in
// hand goes and how long the rest of the run takes at that pace, e.g.
// "file 2 of 11 - 17% - 241 MB/s - 0:41 left". The percentage is the bar's fill.

#include <QString>
#include <QtGlobal>

#include <functional>

namespace ostrivan {

/// Milliseconds on a steady clock. The window reads the real one; tests pass their own.
using MillisecondClock = std::function<qint64()>;

/// The real steady clock.
[[nodiscard]] MillisecondClock steady_clock_ms();

/// The share of the run done, in percent, truncated: file `index` (from 0) of `count`
/// counts as (index + done / size) / count. At a file's start this is the percent of the
/// job's own report for it.
[[nodiscard]] int run_percent(int index, int count, qint64 done, qint64 size);

/// Follows the job's file-progress reports and measures the rate of the file in hand
/// from them. The time left is the rest of the run at that rate: the rest of the file in
/// hand and the files still to come, from the run's byte total. The text stays empty for
/// a file that is not expected to take more than a second, and changes at most four
/// times a second.
class RunProgressText {
  public:
    explicit RunProgressText(MillisecondClock clock);

    /// The sizes of all the run's files added up (0 while unknown: the time left is then
    /// the file's own).
    void set_run_bytes(qint64 bytes) { run_bytes_ = bytes; }

    /// Takes one report (file `index` from 0 of `count`, `done` of its `size` bytes) and
    /// returns the text to show: empty while there is nothing worth saying.
    const QString& update(int index, int count, qint64 done, qint64 size);
    /// Forgets the file in hand and the run (a run ended or begins).
    void reset();
    const QString& text() const { return text_; }

  private:
    MillisecondClock clock_;
    int index_ = -1;
    qint64 size_ = 0;          // of the file in hand
    qint64 before_bytes_ = 0;  // the sizes of the files begun before it
    qint64 run_bytes_ = 0;
    qint64 started_ms_ = 0;
    qint64 changed_ms_ = 0;
    QString text_;
};

/// "0:07", "12:30", "1:02:03": a duration in whole seconds, rounded up.
[[nodiscard]] QString duration_text(qint64 milliseconds);
/// "310 MB/s", or "2.5 MB/s" below ten (1 MB = 1,000,000 bytes).
[[nodiscard]] QString rate_text(double bytes_per_second);

}  // namespace ostrivan
