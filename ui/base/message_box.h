#pragma once
// Every message box of the desktop interface goes through here, so that each has one
// look and tests can find and answer it (object name "message_box").

#include <QMessageBox>
#include <QString>

class QWidget;

namespace ostrivan {

/// The look of a box: the light box keeps its own light palette in both themes.
enum class BoxStyle { standard, light };

/// Shows a modal box over `parent` and returns the button that closed it
/// (QMessageBox::NoButton when it was closed otherwise). OK alone when `buttons` is
/// QMessageBox::NoButton. `default_button` is the one Enter presses (the style's choice
/// when NoButton); non-empty `details` go behind the box's "Show Details..." button, in
/// a wrapped text that Tab reaches; non-empty `informative` goes below the text. The box
/// is wide enough for its title to show whole in a window manager's title bar.
QMessageBox::StandardButton show_message_box(
    QWidget* parent, BoxStyle style, QMessageBox::Icon icon, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons = {},
    QMessageBox::StandardButton default_button = QMessageBox::NoButton,
    const QString& details = QString(), const QString& informative = QString());

}  // namespace ostrivan
