#include "job/crypto_worker.h"

#include <memory>

#include "core/base/error.h"
#include "core/batch/batch.h"

namespace ostrivan {

CryptoWorker::CryptoWorker(std::vector<std::string> paths, core::SecureBytes password,
                           core::Mode mode, core::JobOptions options, QObject* parent,
                           RunTiming timing)
    : QObject(parent),
      paths_(std::move(paths)),
      password_(std::move(password)),
      mode_(mode),
      options_(options),
      timing_(std::move(timing)) {
    qRegisterMetaType<core::RunEvent>();
}

CryptoWorker::~CryptoWorker() {
    request_stop();
    wait();
}

void CryptoWorker::start() {
    running_ = true;
    try {
        thread_.start([this](std::stop_token) { run(); });
    } catch (const core::CoreError& e) {
        // No thread: the run ends before it began, and says why.
        core::RunOutcome outcome;
        outcome.mode = mode_;
        outcome.run_error = e.what();
        core::RunEvent completed;
        completed.kind = core::EventKind::completed;
        completed.outcome = std::make_shared<const core::RunOutcome>(std::move(outcome));
        password_ = core::SecureBytes();
        running_ = false;
        Q_EMIT run_event(completed);
    }
}

void CryptoWorker::run() {
    const core::RunRequest request{paths_, mode_, options_, password_.span()};
    core::RunControl control;
    control.stop_requested = [this] { return stop_.load(); };
    control.pause = timing_.pause;
    control.clock = timing_.clock;
    (void)core::run_batch(
        request,
        [this](const core::RunEvent& event) {
            if (event.kind == core::EventKind::completed) {
                // The last event: the run is over as far as anyone needs to know, and its
                // password goes now, not with the job (which lives on while its outcome
                // is read).
                password_ = core::SecureBytes();
                running_ = false;
            }
            Q_EMIT run_event(event);
        },
        control);
    password_ = core::SecureBytes();
    running_ = false;
}

}  // namespace ostrivan
