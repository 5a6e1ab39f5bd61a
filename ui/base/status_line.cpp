#include "ui/base/status_line.h"

#include <QPainter>
#include <QStyle>

namespace ostrivan {

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(parent) {
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    set_message(text);
}

void StatusLine::set_message(const QString& text) {
    setText(text);
    setToolTip(text);
    setAccessibleDescription(text);
}

QString StatusLine::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize StatusLine::sizeHint() const {
    // As high as one line; as wide as a short message, whatever the text.
    return {fontMetrics().averageCharWidth() * 20, QLabel::sizeHint().height()};
}

QSize StatusLine::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 3, QLabel::minimumSizeHint().height()};
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

}  // namespace ostrivan
