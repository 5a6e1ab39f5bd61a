#pragma once
// Speaks short messages through screen readers. Qt 6.4 has no announcement event, and a
// screen reader reads out a changed label only while it has the focus; what it always
// reads is a notification that comes into view. So the announcer is a notification:
// an invisible widget that takes each message as its accessible name and shows anew.

#include <QString>
#include <QWidget>

namespace ostrivan {

class Announcer : public QWidget {
    Q_OBJECT
  public:
    explicit Announcer(QWidget* parent);

    /// Has screen readers speak `text` now.
    void announce(const QString& text);
  Q_SIGNALS:
    /// Each message as it is announced (for tests and tools).
    void announced(const QString& text);
};

}  // namespace ostrivan
