#include "ui/password/clipboard_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <utility>

namespace ostrivan {
namespace {

constexpr int CHECK_INTERVAL_MS = 1000;

}  // namespace

ClipboardGuard::ClipboardGuard(core::MillisecondClock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {
    timer_.setInterval(CHECK_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, &ClipboardGuard::check);
    // Quitting before the time is up takes the secret off the clipboard all the same.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ClipboardGuard::clear_if_still_held);
}

ClipboardGuard::~ClipboardGuard() {
    clear_if_still_held();
}

void ClipboardGuard::hold(const QString& secret) {
    forget();
    if (secret.isEmpty()) return;
    // A string of its own, which the clipboard shares: the caller's may be a password
    // field's text, which the field writes over when it is emptied, while the copy is
    // still to be pasted.
    held_ = QString(secret.constData(), secret.size());
    auto* data = new QMimeData;
    data->setText(held_);
    data->setData(PASSWORD_MANAGER_HINT, "secret");
    QApplication::clipboard()->setMimeData(data);
    deadline_ms_ = clock_() + CLIPBOARD_KEEP_MS;
    timer_.start();
}

void ClipboardGuard::check() {
    if (!holding()) {
        timer_.stop();
        return;
    }
    if (clock_() >= deadline_ms_) clear_if_still_held();
}

void ClipboardGuard::clear_if_still_held() {
    if (!holding()) return;
    QClipboard* clipboard = QApplication::clipboard();
    // Whatever was copied since is the user's and stays.
    if (clipboard->text() == held_) clipboard->clear();
    forget();
}

void ClipboardGuard::forget() {
    timer_.stop();
    if (held_.isDetached()) held_.fill(QChar(u'\0'));
    held_.clear();
}

}  // namespace ostrivan
