#include "core/batch.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>

#include "core/container.h"
#include "core/file_io.h"
#include "core/key_prefetch.h"

namespace ostrivan::core {
namespace fs = std::filesystem;
namespace {

bool keep_in_folder(const std::string& path, Mode mode) {
    bool container = ends_with(path, CONTAINER_SUFFIX);
    return mode == Mode::decrypt ? container : !container;
}

/// Walks `root` without recursion (trees may be very deep); folders that cannot be
/// read are skipped.
void walk_folder(const fs::path& root, Mode mode, std::vector<std::string>& out) {
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code entry_ec;
            const fs::path& entry = it->path();
            if (it->is_symlink(entry_ec)) {
                // Listed, never descended into; a link to a regular file is taken.
                if (!fs::is_regular_file(fs::status(entry, entry_ec))) continue;
            } else if (it->is_directory(entry_ec)) {
                pending.push_back(entry);
                continue;
            } else if (!it->is_regular_file(entry_ec)) {
                continue;
            }
            if (keep_in_folder(entry.native(), mode)) out.push_back(entry.native());
        }
    }
}

std::string error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

std::vector<std::string> process_path(const std::string& path, Mode mode) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return {path};
    std::vector<std::string> files;
    if (S_ISDIR(st.st_mode)) walk_folder(path, mode, files);
    return files;
}

int batch_percent(std::size_t index, std::size_t total) {
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

Completion run_batch(const FileContext& context, const std::vector<std::string>& files, Mode mode,
                     const BatchHooks& hooks) {
    try {
        std::vector<std::string> all;
        for (const auto& path : files) {
            auto expanded = process_path(path, mode);
            all.insert(all.end(), expanded.begin(), expanded.end());
        }
        if (all.empty()) {
            return {false, "No files to process. Check if folder contains valid files."};
        }
        // The next files' keys are derived on the other core meanwhile.
        KeyPrefetch prefetch(context.password, mode, all);
        FileContext file_context = context;
        file_context.keys = &prefetch;
        const std::size_t total = all.size();
        std::size_t successful = 0, failed = 0;
        for (std::size_t i = 0; i < total; ++i) {
            if (hooks.stop_requested && hooks.stop_requested()) {
                return {false, "Operation stopped before " + file_name(all[i])};
            }
            if (hooks.file_started) hooks.file_started(i, total, all[i]);
            context.report(batch_percent(i, total), "Processing " + file_name(all[i]) + "...");
            try {
                bool ok = mode == Mode::encrypt ? encrypt_file(file_context, all[i])
                                                : decrypt_file(file_context, all[i]);
                ++(ok ? successful : failed);
            } catch (...) {
                context.report(0, "Error: " + error_text(std::current_exception()));
                ++failed;
            }
            if (hooks.pause) hooks.pause();
        }
        if (hooks.stop_requested && hooks.stop_requested()) {
            return {false, "Operation stopped after the last file"};
        }
        context.report(100, "Complete!");
        const std::string counts = std::to_string(successful) + "/" + std::to_string(total);
        if (failed > 0) {
            return {true, "Processed " + counts + " files successfully, " + std::to_string(failed) +
                              " failed"};
        }
        return {true, "Successfully processed " + counts + " files"};
    } catch (...) {
        return {false, "Operation failed: " + error_text(std::current_exception())};
    }
}

}  // namespace ostrivan::core
