#include "ui/base/background.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ostrivan {

/// Where a thread hands its result: to the helper while it exists.
struct Background::Mailbox {
    std::mutex mutex;
    Background* owner = nullptr;  // none once the helper has gone
};

Background::Background(Around around, QObject* parent)
    : QObject(parent), mailbox_(std::make_shared<Mailbox>()), around_(std::move(around)) {
    mailbox_->owner = this;
}

Background::~Background() {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
}

void Background::start(std::function<std::function<void()>()> work,
                       std::function<void()> not_started) {
    ++pending_;
    try {
        // Detached: a thread held by a disk that does not answer must not hold the window
        // when it closes, nor the program when it ends.
        std::thread([mailbox = mailbox_, around = around_, work = std::move(work)] {
            std::function<void()> then;
            const std::function<void()> body = [&] { then = work(); };
            if (around) {
                around(body);
            } else {
                body();
            }
            const std::lock_guard lock(mailbox->mutex);
            if (mailbox->owner == nullptr) return;
            Background* owner = mailbox->owner;
            QMetaObject::invokeMethod(
                owner, [owner, then = std::move(then)] { owner->deliver(then); },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        QMetaObject::invokeMethod(
            this, [this, not_started = std::move(not_started)] { deliver(not_started); },
            Qt::QueuedConnection);
    }
}

void Background::deliver(const std::function<void()>& then) {
    --pending_;
    if (then) then();
}

}  // namespace ostrivan
