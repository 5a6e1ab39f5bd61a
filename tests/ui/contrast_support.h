#pragma once
// Contrast between colours as people see it (the WCAG relative luminance and contrast
// ratio), and the contrast of a widget's text as the widget draws it.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ostrivan::testing {

/// The least contrast of text on its background that reads well (WCAG's AA level).
inline constexpr double READABLE_CONTRAST = 4.5;

inline double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

/// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The contrast of the text `widget` draws with what it draws it on. The widget is
/// pictured with its text and with `hide_text(true)` (its text replaced by as many
/// spaces, so that nothing else moves), at a large bold font, so that a glyph's strokes
/// cover whole pixels in its own colour whatever the fonts installed (a window of its own,
/// such as a menu, grows to hold them); the result is the
/// strongest contrast between the two pictures where they differ, 1 where nothing does.
/// The widget's text and font are as before afterwards.
inline double text_contrast(QWidget* widget, const std::function<void(bool hidden)>& hide_text) {
    const QFont font = widget->font();
    const QSize size = widget->size();
    QFont large = font;
    large.setPointSize(36);
    large.setBold(true);
    widget->setFont(large);
    // A window of its own (a menu) grows with its text; one inside a window keeps its size.
    if (widget->isWindow()) widget->adjustSize();
    const QImage with = widget->grab().toImage();
    hide_text(true);
    const QImage without = widget->grab().toImage();
    hide_text(false);
    widget->setFont(font);
    widget->resize(size);
    double most = 1.0;
    if (with.size() != without.size()) return most;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y)) continue;
            most = std::max(most, contrast(with.pixelColor(x, y), without.pixelColor(x, y)));
        }
    }
    return most;
}

}  // namespace ostrivan::testing
