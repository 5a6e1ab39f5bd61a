#include "core/batch/batch.h"

#include <exception>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/batch/key_prefetch.h"
#include "core/io/file_io.h"
#include "core/io/run_inputs.h"
#include "core/io/walk.h"
#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"

namespace ostrivan::core {
namespace {

/// Encrypts or decrypts file `index` of the list; false when it failed (already
/// reported).
bool process_file(const FileContext& context, FolderOpener& opener, const FileList& files,
                  std::size_t index, Mode mode) {
    FileLocation location;
    try {
        location = opener.locate(index);
    } catch (const std::exception& e) {
        context.report(failed_report(mode, files[index].name, e));
        return false;
    }
    return mode == Mode::encrypt ? encrypt_file(context, location)
                                 : decrypt_file(context, location);
}

}  // namespace

std::vector<std::string> process_path(const std::string& path, Mode mode) {
    FileList files;
    (void)files.add(path, mode);
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) paths.push_back(files.display(files[i]));
    return paths;
}

int batch_percent(std::size_t index, std::size_t total) {
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

Completion run_batch(const FileContext& outer, const std::vector<std::string>& files, Mode mode,
                     const BatchHooks& hooks) {
    Completion done;
    try {
        FileList all;
        for (const auto& path : files) {
            const std::string nothing_because = all.add(path, mode);
            if (!nothing_because.empty() && hooks.nothing_found) {
                hooks.nothing_found(path, nothing_because);
            }
        }
        // A folder the walk could not read fails the run like a file.
        for (const auto& unread : all.unread()) {
            outer.report(folder_unread_report(unread.path, unread.reason));
            if (hooks.folder_unread) hooks.folder_unread(unread.path, unread.reason);
        }
        if (all.empty()) {
            done.total = done.failed = all.unread().size();
            done.message = msg::NO_FILES;
            return done;
        }
        if (hooks.files_found) hooks.files_found(all);
        // Every input, so that no output replaces one; and the outputs of this run, so
        // that no later file of it replaces one.
        const RunInputs inputs(all);
        RunOutputs outputs;
        FileContext context = outer;
        context.inputs = &inputs;
        context.outputs = &outputs;
        FolderOpener opener(all);
        // The next files' keys are derived on the other core meanwhile.
        KeyPrefetch prefetch(context.password, mode, all);
        std::size_t current = 0;
        context.keys = [&prefetch, &current](const std::string&) { return prefetch.take(current); };
        const auto stopped = [&] { return hooks.stop_requested && hooks.stop_requested(); };
        const std::size_t count = all.size();
        done.total = count + all.unread().size();
        done.failed = all.unread().size();
        for (current = 0; current < count; ++current) {
            const FoundFile& file = all[current];
            if (stopped()) {
                done.stopped = true;
                done.message = msg::stopped_before(file.name);
                return done;
            }
            if (hooks.file_started) hooks.file_started(current, count, all.display(file));
            context.report(processing_report(batch_percent(current, count), file.name));
            try {
                ++(process_file(context, opener, all, current, mode) ? done.successful
                                                                     : done.failed);
            } catch (...) {
                context.report(failed_outside_report(file.name, std::current_exception()));
                ++done.failed;
            }
            if (hooks.pause) hooks.pause();
        }
        if (stopped()) {
            done.stopped = true;
            done.message = msg::STOPPED_AFTER_LAST;
            return done;
        }
        context.report(complete_report());
        done.success = true;
        done.message = msg::processed(done.successful, done.total, done.failed);
    } catch (...) {
        done.success = false;
        done.message = msg::run_failed(error_text(std::current_exception()));
    }
    return done;
}

}  // namespace ostrivan::core
