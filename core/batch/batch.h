#pragma once
// One run over the chosen paths: folder expansion and the file-by-file loop.

#include <functional>
#include <string>
#include <vector>

#include "core/base/mode.h"
#include "core/io/walk.h"
#include "core/ops/file_context.h"

namespace ostrivan::core {

/// The display paths of the files a chosen path stands for (see expand_path).
[[nodiscard]] std::vector<std::string> process_path(const std::string& path, Mode mode);

/// The completion report of a run, with the counts behind it.
struct Completion {
    bool success = false;
    std::string message;
    std::size_t total = 0;  // the files listed and the folders the walk could not read
    std::size_t successful = 0;
    std::size_t failed = 0;  // files, and folders the walk could not read
    bool stopped = false;    // the run was stopped before its end
};

/// What the run asks of the job that drives it.
struct BatchHooks {
    std::function<void()> pause;           // between files (the job waits 20 ms)
    std::function<bool()> stop_requested;  // may be empty; checked before each file and at the end
    /// May be empty; told the index (from 0), the number of files and the path of each
    /// file before its first report.
    std::function<void(std::size_t index, std::size_t total, const std::string& path)> file_started;
    /// May be empty; told the whole list of files once it is built, before the first
    /// file is begun.
    std::function<void(const FileList& files)> files_found;
    /// May be empty; told each chosen path that stands for no file, and why.
    std::function<void(const std::string& path, const std::string& reason)> nothing_found;
    /// May be empty; told each folder that the walk could not read for a reason other
    /// than that this user may not read it or it vanished (the platform's reason text).
    /// Such a folder is also reported as an error and counted as a failure of the run.
    std::function<void(const std::string& path, const std::string& reason)> folder_unread;
};

/// Expands `files`, processes each file in turn with the context's operations, sends
/// the progress reports through `context.report` and returns the completion report.
/// Never throws.
[[nodiscard]] Completion run_batch(const FileContext& context,
                                   const std::vector<std::string>& files, Mode mode,
                                   const BatchHooks& hooks);

/// The percent sent before file `index` of `total`: index / total * 100 computed in
/// double precision and truncated.
[[nodiscard]] int batch_percent(std::size_t index, std::size_t total);

}  // namespace ostrivan::core
