/*
 * Tracks the application's focus changes and keeps a frame drawn around the focused widget of one
 * window. Each change reaches surround(), which swaps the event filters from the old target's
 * chain of parents to the new one's. Geometry and visibility events on that chain then lead back
 * to place(), which computes the frame afresh from the target's current position.
 */
#include "ui/window/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QPainter>

namespace ostrivan {
namespace {

constexpr int GAP = 2;    // between the widget and the ring
constexpr int WIDTH = 2;  // of the ring's line

}  // namespace

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName("focus_ring");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { surround(now); });
}

void FocusRing::set_colour(const QColor& colour) {
    colour_ = colour;
    update();
}

void FocusRing::surround(QWidget* widget) {
    // A watched widget may have been destroyed since; its QPointer then reads null and is skipped.
    for (const auto& watched : watched_) {
        if (watched) watched->removeEventFilter(this);
    }
    watched_.clear();
    QWidget* window = parentWidget();
    // Only widgets of this window; the menu bar shows its own highlight.
    const bool ours = widget && widget != window && widget->window() == window->window() &&
                      !qobject_cast<QMenuBar*>(widget);
    target_ = ours ? widget : nullptr;
    if (!target_) {
        hide();
        return;
    }
    // A widget gets no Move event when only its parent moves, so each ancestor below the window is
    // watched too.
    for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_ << w;
    }
    place();
}

void FocusRing::place() {
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    // With a margin of 4, a 100x30 target at (10, 20) gets a 108x38 ring at (6, 16).
    const int margin = GAP + WIDTH;
    const QPoint at = target_->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(at, target_->size()).adjusted(-margin, -margin, margin, margin));
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
    }
    // The base returns false, so the watched widget still receives the event.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour_, WIDTH);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen of width 2 centred on a line half a pixel inside covers the outer 2 pixels.
    painter.drawRect(QRectF(rect()).adjusted(WIDTH / 2.0, WIDTH / 2.0, -WIDTH / 2.0, -WIDTH / 2.0));
}

}  // namespace ostrivan
