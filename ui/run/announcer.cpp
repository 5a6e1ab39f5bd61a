#include "ui/run/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ostrivan {
namespace {

/// The announcer has the notification role; its name is the message.
QAccessibleInterface* announcer_accessible(const QString&, QObject* object) {
    auto* announcer = qobject_cast<Announcer*>(object);
    return announcer ? new QAccessibleWidget(announcer, QAccessible::Notification) : nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&announcer_accessible);
        return true;
    }();
    (void)installed;
    setObjectName("announcer");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Drawn nowhere: one pixel in the corner of its parent, with no background.
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::announce(const QString& text) {
    setAccessibleName(text);
    // Each showing is one announcement: a screen reader reads the notification's name.
    if (isVisible()) hide();
    show();
    Q_EMIT announced(text);
}

}  // namespace ostrivan
