#pragma once
// Telling the user that a long run ended while they were elsewhere: the window asks for
// attention, and the desktop shows a notification through the freedesktop notification
// service on the session bus. Clicking the notification brings the window back.

#include <QString>

class QDBusConnection;
class QWidget;

namespace ostrivan {

/// Sends a notification with `summary` and `body` to the freedesktop notification
/// service on `bus`, without waiting for an answer. It names the program's desktop entry,
/// and with a `window` its default action (a click on it) raises and activates that
/// window. Returns whether the message left; false when `bus` is not connected. No
/// service on the bus fails nothing.
bool send_desktop_notification(const QDBusConnection& bus, const QString& summary,
                               const QString& body, QWidget* window = nullptr);

/// Asks for attention to `window` and sends the notification on the session bus.
void call_for_attention(QWidget* window, const QString& summary, const QString& body);

}  // namespace ostrivan
