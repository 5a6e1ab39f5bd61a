#pragma once
// A password put on the clipboard stays there for 30 seconds at most: then it is removed,
// if the clipboard still holds it. It is marked for clipboard managers as a secret, so
// that they keep no copy in their history.

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/base/clock.h"

namespace ostrivan {

/// How long a password copied to the clipboard stays there.
inline constexpr qint64 CLIPBOARD_KEEP_MS = 30'000;
/// The clipboard format that tells clipboard managers to keep no copy.
inline constexpr char PASSWORD_MANAGER_HINT[] = "x-kde-passwordManagerHint";

class ClipboardGuard : public QObject {
  public:
    /// A guard timed by `clock`; a secret it still holds when the application quits, or
    /// when it goes, is taken off the clipboard then.
    explicit ClipboardGuard(core::MillisecondClock clock, QObject* parent = nullptr);
    ~ClipboardGuard() override;
    ClipboardGuard(const ClipboardGuard&) = delete;
    ClipboardGuard& operator=(const ClipboardGuard&) = delete;

    /// Puts a copy of `secret` on the clipboard, marked as a secret, to be removed in 30 s:
    /// what the caller does with its own string later does not reach the copy.
    void hold(const QString& secret);
    /// Removes the secret when its time is up and the clipboard still holds it; a timer
    /// calls this every second while a secret is held.
    void check();
    /// Whether a secret waits for its time to be up.
    [[nodiscard]] bool holding() const { return !held_.isEmpty(); }

  private:
    void clear_if_still_held();
    void forget();

    core::MillisecondClock clock_;
    QTimer timer_;
    QString held_;
    qint64 deadline_ms_ = 0;
};

}  // namespace ostrivan
