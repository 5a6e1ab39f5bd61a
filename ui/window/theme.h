#pragma once
// The light and the dark theme: the palette of each and the colour of the focus ring.

#include <QColor>
#include <QPalette>

class QMainWindow;
class QProgressBar;

namespace ostrivan {

/// `base` with the theme's ten colour roles set for the active and the inactive group,
/// and a disabled group in which disabled controls read as disabled: muted text on a
/// face that differs from the enabled one. Every other role keeps its value.
[[nodiscard]] QPalette theme_palette(QPalette base, bool dark);

/// Gives `window`, the application and `bar` the theme: the program's style (the platform's,
/// with radio buttons, check boxes and spin boxes drawn to read alike on both themes'
/// fields), the theme's palette; the menu bar
/// and its menus the window's text colour (menus draw their labels in ButtonText, which is
/// near-black in both themes); the bar a calm blue fill (the theme's highlight is red, the
/// colour of an error, and the bar fills as much for a run that goes well as for one that
/// does not).
void apply_theme(QMainWindow& window, QProgressBar& bar, bool dark);

/// The keyboard focus ring's colour, chosen to stand out from the theme's window colour.
[[nodiscard]] QColor focus_ring_colour(bool dark);

}  // namespace ostrivan
