#include "ui/run/desktop_notification.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace ostrivan {
namespace {

const char SERVICE[] = "org.freedesktop.Notifications";
const char PATH[] = "/org/freedesktop/Notifications";
const char INTERFACE[] = "org.freedesktop.Notifications";
const char DEFAULT_ACTION[] = "default";

/// Raises its window when its notification's default action is invoked; goes when the
/// notification is closed, when the service did not take it, or with the window. A
/// window keeps one: a newer notification replaces the older's.
class RaiseOnClick : public QObject {
    Q_OBJECT
  public:
    RaiseOnClick(QDBusConnection bus, QWidget* window, const QDBusPendingCall& call)
        : QObject(window), bus_(std::move(bus)), window_(window) {
        setObjectName("raise_on_click");
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* finished) {
                    const QDBusPendingReply<uint> reply = *finished;
                    finished->deleteLater();
                    if (reply.isError()) {
                        deleteLater();
                    } else {
                        id_ = reply.value();
                    }
                });
        bus_.connect(SERVICE, PATH, INTERFACE, "ActionInvoked", this,
                     SLOT(action_invoked(uint, QString)));
        bus_.connect(SERVICE, PATH, INTERFACE, "NotificationClosed", this,
                     SLOT(closed(uint, uint)));
    }

  public Q_SLOTS:
    void action_invoked(uint id, const QString& key) {
        if (id_ != id || key != DEFAULT_ACTION) return;
        if (window_) {
            window_->show();
            window_->raise();
            window_->activateWindow();
        }
        deleteLater();
    }
    void closed(uint id, uint /*reason*/) {
        if (id_ == id) deleteLater();
    }

  private:
    QDBusConnection bus_;
    QPointer<QWidget> window_;
    std::optional<uint> id_;  // once the service has answered
};

}  // namespace

bool send_desktop_notification(const QDBusConnection& bus, const QString& summary,
                               const QString& body, QWidget* window) {
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions (key, label pairs), hints,
    // expire_timeout (-1: the server's default).
    const QStringList actions =
        window ? QStringList{DEFAULT_ACTION, "Show the window"} : QStringList();
    const QVariantMap hints{{"desktop-entry", QString("ostrivan")}};
    call << QString("Ostrivan") << 0u << QString("ostrivan") << summary << body << actions << hints
         << -1;
    if (!window) return bus.send(call);
    for (auto* older : window->findChildren<RaiseOnClick*>(QString(), Qt::FindDirectChildrenOnly)) {
        delete older;
    }
    const QDBusPendingCall pending = bus.asyncCall(call);
    if (pending.isFinished() && pending.isError()) return false;
    new RaiseOnClick(bus, window, pending);
    return true;
}

void call_for_attention(QWidget* window, const QString& summary, const QString& body) {
    QApplication::alert(window);
    send_desktop_notification(QDBusConnection::sessionBus(), summary, body, window);
}

}  // namespace ostrivan

#include "desktop_notification.moc"
