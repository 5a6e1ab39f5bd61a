#include "core/batch/batch.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <thread>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/base/threads.h"
#include "core/batch/key_prefetch.h"
#include "core/io/file_io.h"
#include "core/io/run_inputs.h"
#include "core/io/walk.h"
#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core/ops/verify.h"

namespace ostrivan::core {
namespace {

constexpr std::int64_t BYTES_INTERVAL_MS = 250;  // at most four bytes_done events a second
constexpr std::chrono::milliseconds PAUSE_BETWEEN_FILES{20};

/// A run in progress: sends the events, with the file in hand's index and path filled
/// in, and keeps the outcome up to date from the very events it sends, so that what the
/// front ends are told and what the outcome says cannot differ.
class Run {
  public:
    Run(const RunRequest& request, const EventSink& sink, const RunControl& control)
        : request_(request), sink_(sink), control_(control) {
        outcome_.mode = request.mode;
        if (!control_.clock) control_.clock = steady_milliseconds;
    }

    RunOutcome go();

  private:
    void send(RunEvent event);
    void send_about_path(EventKind kind, std::string path, std::string reason);
    void note(const RunEvent& event);
    void file_event(RunEvent event);  // an operation's event about the file in hand
    void about_file_in_hand(RunEvent& event) const;
    void bytes_done(double fraction);
    [[nodiscard]] bool stop_requested() const {
        return control_.stop_requested && control_.stop_requested();
    }
    [[nodiscard]] bool process_file(const FileContext& context, FolderOpener& opener,
                                    std::size_t index);
    void finish();

    const RunRequest& request_;
    const EventSink& sink_;
    RunControl control_;
    RunOutcome outcome_;
    const FileList* files_ = nullptr;
    std::size_t current_ = 0;  // the file in hand
    std::string current_path_;
    std::uint64_t current_size_ = 0;
    bool current_failed_ = false;
    std::int64_t bytes_sent_ms_ = 0;
};

void Run::send_about_path(EventKind kind, std::string path, std::string reason) {
    RunEvent event;
    event.kind = kind;
    event.path = std::move(path);
    event.reason = std::move(reason);
    send(std::move(event));
}

void Run::send(RunEvent event) {
    event.mode = request_.mode;
    note(event);
    if (sink_) sink_(event);
}

void Run::note(const RunEvent& event) {
    switch (event.kind) {
        case EventKind::path_empty:
            outcome_.empty_paths.add({event.path, event.reason});
            break;
        case EventKind::folder_unread:
            outcome_.unread_folders.add({event.path, event.reason});
            break;
        case EventKind::folder_skipped:
            outcome_.skipped_folders.add({event.path, event.reason});
            break;
        case EventKind::entry_skipped:
            outcome_.skipped_entries.add({event.path, event.reason});
            break;
        case EventKind::run_sized:
            outcome_.files = event.count;
            break;
        case EventKind::file_started:
            ++outcome_.begun;
            current_failed_ = false;
            break;
        case EventKind::file_failed:
        case EventKind::failed_outside:
            // A file fails once, whatever else went wrong with it.
            if (current_failed_) break;
            current_failed_ = true;
            ++outcome_.failed;
            outcome_.failures.add({event.path, event.name, event.reason, event.failure.kind});
            if (event.failure.kind == ErrorKind::authentication_failed) {
                ++outcome_.authentication_failures;
            }
            break;
        case EventKind::file_done:
            ++outcome_.succeeded;
            break;
        case EventKind::not_shredded:
            outcome_.not_shredded.add({event.path, event.name, event.reason, event.failure.kind});
            break;
        case EventKind::replaced:
            outcome_.replaced.add({event.path, {}});
            break;
        case EventKind::bytes_done:
        case EventKind::completed:
            break;
    }
}

void Run::file_event(RunEvent event) {
    about_file_in_hand(event);
    send(std::move(event));
}

void Run::about_file_in_hand(RunEvent& event) const {
    event.index = current_;
    event.count = outcome_.files;
    event.size = current_size_;
    if (event.kind == EventKind::replaced) {
        // The restored file's path: beside the container, under the name it was given.
        event.path = join_path(parent_folder(current_path_), event.name);
    } else {
        event.path = current_path_;
    }
}

void Run::bytes_done(double fraction) {
    const std::int64_t now = control_.clock();
    if (now - bytes_sent_ms_ < BYTES_INTERVAL_MS) return;
    bytes_sent_ms_ = now;
    RunEvent event;
    event.kind = EventKind::bytes_done;
    event.index = current_;
    event.count = outcome_.files;
    event.size = current_size_;
    const double done = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(current_size_);
    event.done = std::min(current_size_, static_cast<std::uint64_t>(done));
    event.path = current_path_;
    send(std::move(event));
}

bool Run::process_file(const FileContext& context, FolderOpener& opener, std::size_t index) {
    const FoundFile& file = (*files_)[index];
    FileLocation location;
    try {
        location = opener.locate(index);
    } catch (const std::exception& e) {
        context.report(failed_event(request_.mode, file.name, e));
        return false;
    }
    switch (request_.mode) {
        case Mode::encrypt:
            return encrypt_file(context, location);
        case Mode::decrypt:
            return decrypt_file(context, location);
        case Mode::verify:
            return verify_file(context, location);
    }
    return false;
}

RunOutcome Run::go() {
    try {
        FileList all;
        for (const auto& path : request_.paths) {
            std::string nothing_because = all.add(path, request_.mode);
            if (!nothing_because.empty()) {
                send_about_path(EventKind::path_empty, path, std::move(nothing_because));
            }
        }
        for (const auto& skipped : all.skipped()) {
            send_about_path(EventKind::folder_skipped, skipped.path, skipped.reason);
        }
        // A folder the walk could not read for another reason fails the run like a file.
        for (const auto& unread : all.unread()) {
            send_about_path(EventKind::folder_unread, unread.path, unread.reason);
        }
        // Told, but no failure: nothing was asked of a FIFO or a device in a folder.
        for (const auto& special : all.special()) {
            send_about_path(EventKind::entry_skipped, special, msg::NOT_REGULAR_FILE);
        }
        const std::size_t count = all.size();
        {
            RunEvent sized;
            sized.kind = EventKind::run_sized;
            sized.count = count;
            // The sizes the listing saw: no second look at every file by its path.
            for (std::size_t i = 0; i < count; ++i) sized.size += all[i].size;
            send(std::move(sized));
        }
        if (all.empty()) {
            finish();
            return outcome_;
        }
        files_ = &all;

        // Every input, so that no output replaces one; and the outputs of this run, so
        // that no later file of it replaces one.
        const RunInputs inputs(all);
        RunOutputs outputs;
        FileContext context;
        context.password = request_.password;
        context.options = request_.options;
        // Compression is a choice of encryption; asked with another mode it is ignored
        // here, the one place that decides it for every front end.
        context.options.compress = request_.options.compress && request_.mode == Mode::encrypt;
        context.report = [this](const RunEvent& event) { file_event(event); };
        context.fraction = [this](double fraction) { bytes_done(fraction); };
        context.cancelled = [this] { return stop_requested(); };
        context.inputs = &inputs;
        context.outputs = &outputs;
        context.seams = control_.seams;
        FolderOpener opener(all);
        // The next files' keys are derived on the other core meanwhile.
        KeyPrefetch prefetch(request_.password, request_.mode, all);
        context.keys = [&prefetch, this](const std::string&) { return prefetch.take(current_); };

        for (current_ = 0; current_ < count; ++current_) {
            const FoundFile& file = all[current_];
            if (stop_requested()) {
                outcome_.stopped = true;
                break;
            }
            current_path_ = all.display(file);
            current_size_ = file.size;
            // The bytes done are told no sooner than a while after the file began.
            bytes_sent_ms_ = control_.clock();
            RunEvent started;
            started.kind = EventKind::file_started;
            started.name = file.name;
            file_event(std::move(started));
            try {
                if (process_file(context, opener, current_) && !current_failed_) {
                    RunEvent done;
                    done.kind = EventKind::file_done;
                    done.name = file.name;
                    file_event(std::move(done));
                }
            } catch (...) {
                RunEvent failed;
                failed.kind = EventKind::failed_outside;
                failed.name = file.name;
                about_file_in_hand(failed);
                failed.mode = request_.mode;
                failed.failure = failure_of(std::current_exception());
                failed.reason = describe(failed.failure);
                // A sink that failed once may fail again: the failure is still counted.
                note(failed);
                try {
                    if (sink_) sink_(failed);
                } catch (...) {
                }
            }
            if (control_.pause) {
                control_.pause();
            } else {
                std::this_thread::sleep_for(PAUSE_BETWEEN_FILES);
            }
        }
        if (!outcome_.stopped && stop_requested()) outcome_.stopped = true;
        outcome_.worked_through_list = !outcome_.stopped;
    } catch (...) {
        outcome_.worked_through_list = false;
        outcome_.run_error = describe(failure_of(std::current_exception()));
    }
    finish();
    return outcome_;
}

void Run::finish() {
    RunEvent completed;
    completed.kind = EventKind::completed;
    completed.mode = request_.mode;
    completed.count = outcome_.files;
    try {
        completed.outcome = std::make_shared<const RunOutcome>(outcome_);
        if (sink_) sink_(completed);
    } catch (...) {
        // The outcome is still returned.
    }
}

}  // namespace

RunOutcome run_batch(const RunRequest& request, const EventSink& sink, const RunControl& control) {
    try {
        RunOutcome outcome = Run(request, sink, control).go();
        // The run's frames below this one held pieces of the files and keys.
        wipe_stack_below();
        return outcome;
    } catch (...) {
        // Only an allocation can fail here, before the run began.
        RunOutcome outcome;
        outcome.mode = request.mode;
        outcome.run_error = describe(failure_of(std::current_exception()));
        return outcome;
    }
}

}  // namespace ostrivan::core
