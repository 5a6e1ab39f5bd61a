#pragma once
// The light and the dark theme: the palette of each and the colour of the focus ring.

#include <QColor>
#include <QPalette>

namespace ostrivan {

/// `base` with the theme's ten colour roles set for the active and the inactive group,
/// and a disabled group in which disabled controls read as disabled: muted text on a
/// face that differs from the enabled one. Every other role keeps its value.
[[nodiscard]] QPalette theme_palette(QPalette base, bool dark);

/// The keyboard focus ring's colour, chosen to stand out from the theme's window colour.
[[nodiscard]] QColor focus_ring_colour(bool dark);

}  // namespace ostrivan
