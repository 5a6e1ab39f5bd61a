#include "ui/run/progress_presenter.h"

#include <QProgressBar>

#include "core/base/messages.h"
#include "job/path_text.h"
#include "ui/base/status_line.h"
#include "ui/run/announcer.h"

namespace ostrivan {
namespace {

const char DEFAULT_BAR_FORMAT[] = "%p%";

}  // namespace

ProgressPresenter::ProgressPresenter(QProgressBar* bar, StatusLine* status, Announcer* announcer,
                                     core::MillisecondClock clock, QObject* parent)
    : QObject(parent),
      bar_(bar),
      status_(status),
      announcer_(announcer),
      clock_(clock),
      progress_(std::move(clock)) {
    // The bar's description is the text it shows, whatever changed its value.
    connect(bar_, &QProgressBar::valueChanged, this, &ProgressPresenter::sync_bar_description);
    sync_bar_description();
}

void ProgressPresenter::begin() {
    reset();
    file_spoken_ms_.reset();
}

void ProgressPresenter::reset() {
    progress_.reset();
    bar_->setFormat(DEFAULT_BAR_FORMAT);
    bar_->setValue(0);
    sync_bar_description();
}

void ProgressPresenter::set_status(const QString& text) {
    // Its accessible name is its text; the whole text stays there when the line elides it.
    status_->set_message(text);
}

void ProgressPresenter::speak_file_in_hand(const QString& message) {
    // Often enough to follow a long run, rarely enough not to drown everything else.
    const qint64 now = clock_();
    if (file_spoken_ms_ && now - *file_spoken_ms_ < SPOKEN_FILE_INTERVAL_MS) return;
    file_spoken_ms_ = now;
    announcer_->announce(message);
}

void ProgressPresenter::show_event(const core::RunEvent& event) {
    progress_.update(event);
    // The bar follows the run's progress model alone, which never goes back: a failure or
    // a warning (a line at 0%) moves the status line, not the bar.
    if (progress_.percent() != bar_->value()) bar_->setValue(progress_.percent());
    if (const auto line = core::progress_line(event)) {
        const QString message = text_from_native(line->message);
        if (!status_held_) set_status(message);
        if (event.kind == core::EventKind::file_started) speak_file_in_hand(message);
    }
    if (event.kind == core::EventKind::completed) return;  // the outcome takes over
    const QString text = QString::fromStdString(progress_.text());
    bar_->setFormat(text.isEmpty() ? QString(DEFAULT_BAR_FORMAT) : text);
    sync_bar_description();
}

void ProgressPresenter::sync_bar_description() {
    // Screen readers get what the bar shows: its percentage, or where the run stands.
    const QString shown = bar_->text();
    const QString text = shown.isEmpty() ? QString("No run in progress") : shown;
    if (bar_->accessibleDescription() != text) bar_->setAccessibleDescription(text);
}

}  // namespace ostrivan
