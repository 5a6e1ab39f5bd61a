#pragma once
// The main window on its screen: no larger than the screen, with room left for the
// window manager's title bar and border, so that the means to move and close it stay in
// view on a small or scaled screen.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace ostrivan {

/// Where a window of `wanted` size goes on `room` (a screen's available area) with a
/// window-manager frame of `frame` around it: its size bounded so that the frame fits,
/// the frame 100 px in from the top left where there is space. The client area inside
/// that frame.
[[nodiscard]] QRect fitted_geometry(QSize wanted, const QRect& room, const QMargins& frame);

/// Fits `window` to its screen at once, with a guessed frame (the style's title bar and a
/// thin border), and once more when the move that puts it into the window manager's real
/// frame, the first after it is shown, tells that frame differs; after that its size and
/// place are the user's. Lives as a child of the window.
class WindowFit : public QObject {
  public:
    /// `wanted` is the size that shows every row.
    WindowFit(QWidget* window, QSize wanted);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    /// Sizes the window to the screen with a frame of `frame` around it, and places the
    /// frame.
    void place_in_frame(const QMargins& frame);

    QWidget* window_;
    QSize wanted_;
    QMargins guessed_frame_;  // until the window manager's is known
    bool frame_known_ = false;
};

}  // namespace ostrivan
