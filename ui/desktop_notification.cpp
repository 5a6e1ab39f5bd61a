#include "ui/desktop_notification.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace ostrivan {

bool send_desktop_notification(const QDBusConnection& bus, const QString& summary,
                               const QString& body) {
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    // (-1: the server's default).
    call << QString("Ostrivan") << 0u << QString("ostrivan") << summary << body << QStringList()
         << QVariantMap() << -1;
    return bus.send(call);
}

void call_for_attention(QWidget* window, const QString& summary, const QString& body) {
    QApplication::alert(window);
    send_desktop_notification(QDBusConnection::sessionBus(), summary, body);
}

}  // namespace ostrivan
