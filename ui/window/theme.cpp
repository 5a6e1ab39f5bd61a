#include "ui/window/theme.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>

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
