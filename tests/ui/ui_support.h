#pragma once
// Fixtures for the desktop interface tests: a fresh window on cleared settings, a
// script that answers modal boxes and dialogs from timers, a watchdog that closes any
// modal widget left open, and helpers that drop paths onto the window.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"
#include "ui/encryption_app.h"

class QCheckBox;

/// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace ostrivan::testing {

/// A message box as it was shown.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

/// Handles the modal widgets that come up while it lives, one step each, in order.
/// Polls from fresh single-shot timers, so a step may itself open a nested modal that
/// the next step handles. A modal that comes up when no step is left is a test failure
/// and is closed at once.
class ModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget* modal)>;

    ModalScript();
    ~ModalScript() override;

    /// Runs `step` on the next modal widget.
    ModalScript& then(Step step);
    /// Records the next message box in `boxes` and presses its `button`.
    ModalScript& answer(QMessageBox::StandardButton button);

    bool finished() const { return steps_.empty(); }
    QStringList titles() const;

    std::vector<BoxSeen> boxes;

  private:
    void poll();
    bool handled(QWidget* modal) const;

    std::deque<Step> steps_;
    std::vector<QPointer<QWidget>> handled_;
};

/// Records a message box (fails the test when `modal` is none).
BoxSeen record_box(QWidget* modal);
/// Closes a modal widget without answering it.
void dismiss(QWidget* modal);

/// Closes any modal widget left open for more than a few seconds and fails the
/// running test, so no test can hang on a box. Lives for the whole test program.
class ModalWatchdog : public QObject {
  public:
    ModalWatchdog();

  private:
    void check();
    QPointer<QWidget> seen_;
    qint64 seen_since_ms_ = 0;
};

/// Processes events until `condition` holds or `timeout_ms` passed; returns whether it
/// held.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 20000);

/// Sends a drag-enter and then a drop carrying `urls` to `window`; returns whether the
/// drag was accepted.
bool drop_urls(QWidget& window, const QList<QUrl>& urls);
/// Drops local paths given as file-system bytes.
bool drop_paths(QWidget& window, const std::vector<std::string>& paths);

/// Clicks a check box on its indicator, as a user does.
void click_check_box(QCheckBox* box);

/// The stored recent-locations list, read through a settings object of its own.
QStringList stored_recent_locations();

/// Each test starts from cleared settings with a fresh, shown window.
class UiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Replaces the window by a new one built from the current settings.
    void restart();
    /// Types `password` into the password field after clearing it.
    void type_password(const QString& password);
    /// Clicks START.
    void click_start();

    std::unique_ptr<EncryptionApp> window;
};

}  // namespace ostrivan::testing
