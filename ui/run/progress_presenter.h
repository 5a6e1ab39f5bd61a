#pragma once
// What the window shows of a run's progress, on the progress model the console shares:
// the bar (the model's share of the run, within the file in hand, never backwards), its
// text and description, the status line (the run's messages), and the file in hand spoken
// now and then.

#include <QObject>
#include <QString>

#include <optional>

#include "core/base/clock.h"
#include "core/base/run_events.h"
#include "core/batch/progress.h"

class QProgressBar;

namespace ostrivan {

class Announcer;
class StatusLine;

/// Screen readers hear the file in hand at most once every 5 s: announcements are this
/// far apart, with room for their delivery to the screen reader taking longer one time
/// than the next (measured with Orca on a busy machine: up to 0.2 s).
inline constexpr qint64 SPOKEN_FILE_INTERVAL_MS = 5'500;

class ProgressPresenter : public QObject {
    Q_OBJECT
  public:
    ProgressPresenter(QProgressBar* bar, StatusLine* status, Announcer* announcer,
                      core::MillisecondClock clock, QObject* parent);

    /// A run begins: the bar empty, nothing spoken yet.
    void begin();
    /// Shows `event` of the run in hand.
    void show_event(const core::RunEvent& event);
    /// No run: the bar empty with its plain percentage.
    void reset();
    /// Says `text` on the status line.
    void set_status(const QString& text);
    /// While held, the status line keeps what it says (why the window waits); the bar
    /// still moves.
    void hold_status(bool held) { status_held_ = held; }

  private:
    void speak_file_in_hand(const QString& message);
    void sync_bar_description();

    QProgressBar* bar_;
    StatusLine* status_;
    Announcer* announcer_;
    core::MillisecondClock clock_;
    core::RunProgress progress_;
    std::optional<qint64> file_spoken_ms_;  // when the file in hand was last spoken
    bool status_held_ = false;
};

}  // namespace ostrivan
