#pragma once
// The status line under the progress bar: one line that never widens the window. A
// message too long for it is shown elided in the middle; the whole text stays its text,
// its tooltip and its accessible description.

#include <QLabel>
#include <QString>

namespace ostrivan {

class StatusLine : public QLabel {
  public:
    explicit StatusLine(const QString& text, QWidget* parent = nullptr);

    /// Shows `text` (elided when it does not fit) and keeps the whole of it for the
    /// tooltip and screen readers.
    void set_message(const QString& text);
    /// The text as drawn at the current width.
    [[nodiscard]] QString shown_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ostrivan
