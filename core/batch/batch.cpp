#include "core/batch/batch.h"

#include <exception>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/batch/key_prefetch.h"
#include "core/io/file_io.h"
#include "core/io/walk.h"
#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"

namespace ostrivan::core {
namespace {

/// Encrypts or decrypts one found file; false when it failed (already reported).
bool process_file(const FileContext& context, FolderOpener& opener, const FoundFile& file,
                  Mode mode) {
    FileLocation location;
    try {
        location = opener.locate(file);
    } catch (const std::exception& e) {
        context.report(failed_report(mode, file.name, e));
        return false;
    }
    return mode == Mode::encrypt ? encrypt_file(context, location)
                                 : decrypt_file(context, location);
}

}  // namespace

std::vector<std::string> process_path(const std::string& path, Mode mode) {
    std::vector<std::string> paths;
    for (auto& file : expand_path(path, mode).files) paths.push_back(std::move(file.display));
    return paths;
}

int batch_percent(std::size_t index, std::size_t total) {
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

Completion run_batch(const FileContext& outer, const std::vector<std::string>& files, Mode mode,
                     const BatchHooks& hooks) {
    Completion done;
    try {
        std::vector<FoundFile> all;
        for (const auto& path : files) {
            Expansion expanded = expand_path(path, mode);
            if (expanded.files.empty() && hooks.nothing_found) {
                hooks.nothing_found(path, expanded.nothing_because);
            }
            for (auto& file : expanded.files) all.push_back(std::move(file));
        }
        if (all.empty()) {
            done.message = msg::NO_FILES;
            return done;
        }
        if (hooks.files_found) hooks.files_found(all);
        // The outputs of this run, so that no later file of it replaces one.
        RunOutputs outputs;
        FileContext context = outer;
        context.outputs = &outputs;
        FolderOpener opener;
        // The next files' keys are derived on the other core meanwhile.
        KeyPrefetch prefetch(context.password, mode, all);
        context.keys = [&prefetch](const std::string& display) { return prefetch.take(display); };
        const auto stopped = [&] { return hooks.stop_requested && hooks.stop_requested(); };
        done.total = all.size();
        for (std::size_t i = 0; i < done.total; ++i) {
            if (stopped()) {
                done.stopped = true;
                done.message = msg::stopped_before(all[i].name);
                return done;
            }
            if (hooks.file_started) hooks.file_started(i, done.total, all[i].display);
            context.report(processing_report(batch_percent(i, done.total), all[i].name));
            try {
                ++(process_file(context, opener, all[i], mode) ? done.successful : done.failed);
            } catch (...) {
                context.report(failed_outside_report(all[i].name, std::current_exception()));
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
