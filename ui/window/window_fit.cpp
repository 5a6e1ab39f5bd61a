#include "ui/window/window_fit.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ostrivan {

QRect fitted_geometry(QSize wanted, const QRect& room, const QMargins& frame) {
    const QRect inside = room.marginsRemoved(frame);
    const QSize size = wanted.boundedTo(inside.size());
    return {inside.topLeft() + QPoint(std::min(100, inside.width() - size.width()),
                                      std::min(100, inside.height() - size.height())),
            size};
}

WindowFit::WindowFit(QWidget* window, QSize wanted)
    : QObject(window), window_(window), wanted_(wanted) {
    // The window manager's frame is known only once the window is shown: until then,
    // leave room for a usual title bar and border, so that the title bar (and with it the
    // means to move and close the window) stays on the screen.
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    constexpr int BORDER = 4;
    guessed_frame_ = QMargins(BORDER, title + BORDER, BORDER, BORDER);
    place_in_frame(guessed_frame_);
    window->installEventFilter(this);
}

void WindowFit::place_in_frame(const QMargins& frame) {
    const QScreen* screen = window_->screen();
    if (!screen) {
        window_->resize(wanted_);
        return;
    }
    const QRect client = fitted_geometry(wanted_, screen->availableGeometry(), frame);
    window_->resize(client.size());
    // move() places the frame as the window manager draws it, whatever its real size:
    // the frame only bounds the window's size.
    window_->move(client.topLeft() - QPoint(frame.left(), frame.top()));
}

bool WindowFit::eventFilter(QObject* watched, QEvent* event) {
    // The window manager's frame is known from the move that puts the window into it, the
    // first after it is shown. Where it differs from the guess, the window is fitted
    // again, once.
    if (watched == window_ && event->type() == QEvent::Move && !frame_known_ &&
        window_->windowHandle()) {
        const QMargins frame = window_->windowHandle()->frameMargins();
        if (!frame.isNull()) {
            frame_known_ = true;
            window_->removeEventFilter(this);
            if (frame != guessed_frame_) place_in_frame(frame);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ostrivan
