#include "ui/run_watch_support.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

#include "job/path_text.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {

struct RunWatch::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    HoldWhen hold_when;
    bool open = false;           // never hold again
    bool held = false;           // a job waits in the gate and was not yet let go
    std::uint64_t releases = 0;  // counts release() calls
    std::pair<int, qint64> at{-1, 0};

    /// Runs on the job's thread.
    void pass(int index, qint64 done) {
        std::unique_lock lock(mutex);
        if (open || !hold_when || !hold_when(index, done)) return;
        held = true;
        at = {index, done};
        const std::uint64_t seen = releases;
        changed.notify_all();
        changed.wait(lock, [&] { return open || releases != seen; });
    }
};

RunWatch::RunWatch(JobFeed& jobs, HoldWhen hold_when) : gate_(std::make_shared<Gate>()) {
    gate_->hold_when = std::move(hold_when);
    started_ = QObject::connect(&jobs, &JobFeed::made, &jobs, [this](CryptoWorker* job) {
        QStringList files;
        for (const auto& path : job->paths()) files << text_from_native(path);
        runs_.push_back({files, job->mode(), job->options(), job});
        // The gate is shared with the job's thread, which may outlive this watch. Only
        // that thread is held: a test may send the job's signal itself.
        QObject::connect(
            job, &CryptoWorker::run_event, job,
            [gate = gate_, gui = job->thread()](const core::RunEvent& event) {
                if (QThread::currentThread() == gui) return;
                if (event.kind != core::EventKind::file_started &&
                    event.kind != core::EventKind::bytes_done) {
                    return;
                }
                gate->pass(static_cast<int>(event.index), static_cast<qint64>(event.done));
            },
            Qt::DirectConnection);
    });
}

RunWatch::~RunWatch() {
    QObject::disconnect(started_);
    open();
}

void RunWatch::open() {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->held = false;
    gate_->changed.notify_all();
}

bool RunWatch::wait_held() {
    const bool held = wait_until([this] {
        std::lock_guard lock(gate_->mutex);
        return gate_->held;
    });
    // Reports the job sent before it stopped are queued by now: deliver them.
    QCoreApplication::processEvents();
    return held;
}

std::pair<int, qint64> RunWatch::held_at() const {
    std::lock_guard lock(gate_->mutex);
    return gate_->at;
}

void RunWatch::release() {
    std::lock_guard lock(gate_->mutex);
    ++gate_->releases;
    gate_->held = false;  // as the test sees it, at once
    gate_->changed.notify_all();
}

bool RunWatch::hold_mid_file() {
    if (!wait_held() || held_at().second != 0) return false;
    const int index = held_at().first;
    release();
    return wait_held() && held_at().first == index && held_at().second > 0;
}

}  // namespace ostrivan::testing
