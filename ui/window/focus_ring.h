#pragma once
// A ring around the widget that has the keyboard focus, so the focus shows plainly in
// both themes whatever the style draws for it.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace ostrivan {

/// Lives as a child of `window` and draws itself around the focused widget inside it,
/// above its neighbours; the mouse passes through. Hidden while the focus is elsewhere.
class FocusRing : public QWidget {
  public:
    explicit FocusRing(QWidget* window);
    void set_colour(const QColor& colour);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    /// Rings `widget` and follows its moves and its ancestors'; hides the ring when the
    /// focus is outside the window or on its menu bar.
    void surround(QWidget* widget);
    void place();

    QPointer<QWidget> target_;
    QList<QPointer<QWidget>> watched_;  // the target and its ancestors below the window
    QColor colour_;
};

}  // namespace ostrivan
