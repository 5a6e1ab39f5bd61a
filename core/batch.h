#pragma once
// One run over the chosen paths: folder expansion and the file-by-file loop.

#include <functional>
#include <string>
#include <vector>

#include "core/file_ops.h"

namespace ostrivan::core {

enum class Mode { encrypt, decrypt };

/// The files a chosen path stands for: a regular file (or a link to one) as is; for a
/// folder, every regular file below it at any depth, hidden ones included, without
/// descending into linked folders or unreadable ones. Inside folders, mode encrypt
/// skips paths ending in ".enc" and mode decrypt keeps only those. Anything else
/// gives nothing. No sorting, no removal of duplicates.
[[nodiscard]] std::vector<std::string> process_path(const std::string& path, Mode mode);

/// The completion report of a run.
struct Completion {
    bool success = false;
    std::string message;
};

/// What the run asks of the job that drives it.
struct BatchHooks {
    std::function<void()> pause;           // between files (the job waits 20 ms)
    std::function<bool()> stop_requested;  // may be empty; checked before each file and at the end
    /// May be empty; told the index (from 0), the number of files and the path of each
    /// file before its first report.
    std::function<void(std::size_t index, std::size_t total, const std::string& path)>
        file_started;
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
