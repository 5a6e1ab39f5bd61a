#include "ui/window/theme.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStyleOption>

namespace ostrivan {
namespace {

struct RoleColours {
    QPalette::ColorRole role;
    QColor dark;
    QColor light;
};

const RoleColours THEME[] = {
    {QPalette::Window, {30, 30, 30}, {240, 240, 240}},
    {QPalette::WindowText, {240, 240, 240}, {20, 20, 20}},
    {QPalette::Base, {255, 255, 255}, {255, 255, 255}},
    {QPalette::AlternateBase, {200, 200, 200}, {220, 220, 220}},
    {QPalette::Text, {20, 20, 20}, {20, 20, 20}},
    {QPalette::Button, {200, 200, 200}, {220, 220, 220}},
    {QPalette::ButtonText, {20, 20, 20}, {20, 20, 20}},
    {QPalette::Highlight, {120, 0, 0}, {180, 0, 0}},
    {QPalette::HighlightedText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::PlaceholderText, {120, 120, 120}, {120, 120, 120}},
};

// Disabled text keeps a contrast of about 2.5:1 with what it stands on, against more
// than 10:1 when enabled; disabled faces move towards the window colour.
const RoleColours DISABLED[] = {
    {QPalette::WindowText, {110, 110, 110}, {150, 150, 150}},
    {QPalette::Button, {70, 70, 70}, {235, 235, 235}},
    {QPalette::ButtonText, {130, 130, 130}, {160, 160, 160}},
    {QPalette::Base, {90, 90, 90}, {235, 235, 235}},
    {QPalette::Text, {150, 150, 150}, {150, 150, 150}},
};

/// `from` moved the share `towards` of the way to `to`.
QColor mixed(const QColor& from, const QColor& to, double towards) {
    const auto channel = [towards](int a, int b) {
        return static_cast<int>(a + (b - a) * towards + 0.5);
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

/// The style the program has, with what it draws on a field of the theme's colours read
/// as on the light window in both themes. The styles draw a radio button's or a check
/// box's indicator as a field (Base) with its mark in the field's text colour (Text), its
/// edge from the window's colour, darkened; and a spin box's arrows in the window's text
/// colour (WindowText) on its field. The dark theme's fields are white: there an empty
/// indicator was a white disc that read as chosen, a chosen one (white around a dark dot)
/// as a ring, and the arrows were light on white.
class ThemeStyle : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if ((element == PE_IndicatorRadioButton || element == PE_IndicatorCheckBox) &&
            button != nullptr && on_dark_window(button->palette)) {
            QStyleOptionButton indicator(*button);
            as_on_light_window(indicator.palette);
            QProxyStyle::drawPrimitive(element, &indicator, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_SpinBox) {
            if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
                // The arrows in the field's text colour, which reads on the field.
                QStyleOptionSpinBox arrows(*spin);
                arrows.palette.setColor(QPalette::WindowText, arrows.palette.color(QPalette::Text));
                QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

  private:
    /// A dark window with light fields: the dark theme.
    static bool on_dark_window(const QPalette& palette) {
        return palette.color(QPalette::Window).lightness() < 128 &&
               palette.color(QPalette::Base).lightness() >= 128;
    }

    /// An indicator's colours on a dark window as the light theme has them on its own: a
    /// field a little apart from the window, the mark in the window's text colour and an
    /// edge well apart from the window. Taken from the group the control is in, so that a
    /// disabled one stays muted.
    static void as_on_light_window(QPalette& palette) {
        const QColor window = palette.color(QPalette::Window);
        const QColor text = palette.color(QPalette::WindowText);
        palette.setColor(QPalette::Base, mixed(window, text, 0.08));
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Window, mixed(window, text, 0.85));
    }
};

}  // namespace

QPalette theme_palette(QPalette base, bool dark) {
    for (const auto& colours : THEME) {
        const QColor& colour = dark ? colours.dark : colours.light;
        base.setColor(QPalette::Active, colours.role, colour);
        base.setColor(QPalette::Inactive, colours.role, colour);
        base.setColor(QPalette::Disabled, colours.role, colour);
    }
    for (const auto& colours : DISABLED) {
        base.setColor(QPalette::Disabled, colours.role, dark ? colours.dark : colours.light);
    }
    return base;
}

void apply_theme(QMainWindow& window, QProgressBar& bar, bool dark) {
    // Once for the program, before its palette: a new style polishes the palette.
    if (dynamic_cast<ThemeStyle*>(QApplication::style()) == nullptr) {
        QApplication::setStyle(new ThemeStyle);
    }
    const QPalette palette = theme_palette(window.palette(), dark);
    window.setPalette(palette);
    QApplication::setPalette(palette);
    QPalette menus = palette;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        menus.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::WindowText));
    }
    window.menuBar()->setPalette(menus);
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) menu->setPalette(menus);
    QPalette fill = palette;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        fill.setColor(group, QPalette::Highlight,
                      dark ? QColor(40, 110, 180) : QColor(30, 100, 170));
        fill.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    bar.setPalette(fill);
}

QColor focus_ring_colour(bool dark) {
    // Light red on the dark window (about 7.5:1), the theme's red on the light one (6:1).
    return dark ? QColor(255, 140, 140) : QColor(180, 0, 0);
}

}  // namespace ostrivan
