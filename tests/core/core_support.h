#pragma once
// Fixtures for the core tests: a file context and a run that record their events, and
// SHA-256 digests of bytes and files.

#include <fcntl.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/messages.h"
#include "core/base/threads.h"
#include "core/batch/batch.h"
#include "core/io/file_io.h"
#include "core/io/walk.h"
#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core/ops/file_context.h"
#include "core/ops/verify.h"
#include "support.h"

namespace ostrivan::testing {

using Report = std::pair<int, std::string>;
using Reports = std::vector<Report>;

/// What a run said and did: its completion report as the front ends show it (the flag
/// and the text, with the counts behind them) and its whole outcome.
struct BatchResult {
    bool success = false;  // the run went through its list
    std::string message;
    std::size_t total = 0;  // the files listed and the folders that could not be read
    std::size_t successful = 0;
    std::size_t failed = 0;  // files, and folders that could not be read
    bool stopped = false;
    core::RunOutcome outcome;

    explicit BatchResult(core::RunOutcome done)
        : success(done.worked_through_list),
          message(core::completion_text(done)),
          total(done.files + done.unread_folders.size()),
          successful(done.succeeded),
          failed(done.failed + done.unread_folders.size()),
          stopped(done.stopped),
          outcome(std::move(done)) {}
};

/// A file context with a password and options whose events are kept in order, with the
/// progress lines they show as and the fractions done grouped per file; `on_event`,
/// `on_report` and `on_fraction` may act on them (to change a file between the two reads
/// of a decryption, say).
struct RecordingContext {
    explicit RecordingContext(std::string password_text = "correct horse",
                              core::JobOptions options = {})
        : password(std::move(password_text)) {
        context.password = {reinterpret_cast<const std::uint8_t*>(password.data()),
                            password.size()};
        context.options = options;
        context.report = [this](const core::RunEvent& event) { record(event); };
        context.fraction = [this](double f) {
            if (!fractions.empty()) fractions.back().push_back(f);
            if (on_fraction) on_fraction(f);
        };
    }
    RecordingContext(const RecordingContext&) = delete;

    /// Runs the batch over `files` (in this order), without the pause between files,
    /// and returns its completion.
    BatchResult run(const std::vector<std::string>& files, core::Mode mode) {
        const core::RunRequest request{files, mode, context.options, context.password};
        core::RunControl control;
        control.pause = pause;
        control.seams = context.seams;
        // A test may poll for a stop as a lone operation would.
        control.stop_requested = [this] {
            return (context.cancelled && context.cancelled()) || stop.load();
        };
        // A clock that moves a second at every look: every fraction an operation reports
        // becomes an event, whatever the machine's speed.
        control.clock = [now = std::int64_t{0}]() mutable { return now += 1000; };
        return BatchResult(core::run_batch(
            request, [this](const core::RunEvent& event) { record(event); }, control));
    }

    void record(const core::RunEvent& event) {
        typed.push_back(event);
        if (event.kind == core::EventKind::file_started) fractions.emplace_back();
        if (event.kind == core::EventKind::bytes_done && !fractions.empty() && event.size > 0) {
            const double fraction =
                static_cast<double>(event.done) / static_cast<double>(event.size);
            fractions.back().push_back(fraction);
            if (on_fraction) on_fraction(fraction);
        }
        if (on_event) on_event(event);
        if (const auto line = core::progress_line(event)) {
            reports.emplace_back(line->percent, line->message);
            if (on_report) on_report(line->message);
        }
    }

    std::string password;
    core::FileContext context;
    std::atomic<bool> stop{false};
    std::function<void()> pause = [] {};  // after each file of a run: none
    Reports reports;
    std::vector<core::RunEvent> typed;           // every event, with its values
    std::vector<std::vector<double>> fractions;  // per file: what a lone operation reports,
                                                 // or the bytes_done of a batch run
    std::function<void(double)> on_fraction;
    std::function<void(const core::RunEvent&)> on_event;
    std::function<void(const std::string&)> on_report;
};

/// An operation on the file named by `path` alone, outside a run: its folder opened as
/// named, a folder that cannot be opened reported as the operation's failure.
template <typename Operation>
bool on_path(const core::FileContext& context, core::Mode mode, const std::string& path,
             Operation operation) {
    core::FileLocation file;
    try {
        file = core::FileLocation::of_path(path);
    } catch (const std::exception& e) {
        context.report(core::failed_event(mode, core::file_name(path), e));
        return false;
    }
    return operation(context, file);
}
inline bool encrypt_path(const core::FileContext& context, const std::string& path) {
    return on_path(context, core::Mode::encrypt, path, core::encrypt_file);
}
inline bool decrypt_path(const core::FileContext& context, const std::string& path) {
    return on_path(context, core::Mode::decrypt, path, core::decrypt_file);
}
inline bool verify_path(const core::FileContext& context, const std::string& path) {
    return on_path(context, core::Mode::verify, path, core::verify_file);
}

/// The display paths of the files `path` stands for, in the order listed.
inline std::vector<std::string> listed_paths(const std::string& path, core::Mode mode) {
    core::FileList files;
    (void)files.add(path, mode);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files.size(); ++i) paths.push_back(files.display(files[i]));
    return paths;
}

/// Lowercase hex SHA-256 of bytes fed in pieces.
class Sha256 {
  public:
    Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
    }
    void update(std::string_view data) { EVP_DigestUpdate(ctx_.get(), data.data(), data.size()); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest, &n);
        static const char* const digits = "0123456789abcdef";
        std::string out;
        for (unsigned i = 0; i < n; ++i) {
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 15];
        }
        return out;
    }

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

inline std::string sha256_hex(std::string_view data) {
    Sha256 hash;
    hash.update(data);
    return hash.hex();
}

/// The SHA-256 of a file's bytes, streamed (files may be large).
inline std::string file_sha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    Sha256 hash;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        hash.update({buffer.data(), static_cast<std::size_t>(in.gcount())});
    }
    return hash.hex();
}

}  // namespace ostrivan::testing
