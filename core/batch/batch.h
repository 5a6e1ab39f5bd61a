#pragma once
// One run over the chosen paths: the run service both front ends drive. It lists the
// files the paths stand for, works on each in turn, sends the run's events as values
// and decides its outcome, once, for every front end to tell.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/mode.h"
#include "core/base/run_events.h"
#include "core/ops/file_context.h"

namespace ostrivan::core {

/// What a run is asked to do.
struct RunRequest {
    std::vector<std::string> paths;  // as chosen, in order: the file system's bytes
    Mode mode = Mode::encrypt;
    JobOptions options;  // compress is for encryption: with another mode the run ignores it
    std::span<const std::uint8_t> password;  // UTF-8; must outlive the run
};

/// How a run is driven.
struct RunControl {
    /// May be empty; polled before each file and between the chunks of the file in hand.
    /// Once it says true, the file in hand is abandoned (its partial output removed, its
    /// input untouched, reported as "Interrupted") and no other is begun.
    std::function<bool()> stop_requested;
    /// Called after each file; empty for the pause of 20 ms.
    std::function<void()> pause;
    /// Times the bytes_done events (at most four a second); empty for the system's.
    MillisecondClock clock;
    /// Handed to every operation of the run; see OperationSeams.
    OperationSeams seams;
};

/// Receives each event of a run, on the thread that runs it, in order. An exception it
/// throws while a file is in hand fails that file.
using EventSink = std::function<void(const RunEvent& event)>;

/// Runs the request: lists every file the chosen paths stand for before the first is
/// touched, then encrypts, decrypts or verifies each in turn. Sends `run_sized` once
/// the list is built, the events of each file, and `completed` last with the outcome,
/// which it also returns. Never throws.
[[nodiscard]] RunOutcome run_batch(const RunRequest& request, const EventSink& sink,
                                   const RunControl& control = {});

}  // namespace ostrivan::core
