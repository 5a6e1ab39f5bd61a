#pragma once
// Fixtures for the core tests: a file context that records its reports, and SHA-256
// digests of bytes and files.

#include <fcntl.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/threads.h"
#include "core/batch/batch.h"
#include "core/io/file_io.h"
#include "core/ops/file_context.h"
#include "support.h"

namespace ostrivan::testing {

using Report = std::pair<int, std::string>;
using Reports = std::vector<Report>;

/// A file context with a password and options whose reports are kept in order, with
/// the fraction reports grouped per file; `on_report` and `on_fraction` may act on
/// them (to change a file between the two reads of a decryption, say).
struct RecordingContext {
    explicit RecordingContext(std::string password_text = "correct horse",
                              core::JobOptions options = {})
        : password(std::move(password_text)) {
        context.password = {reinterpret_cast<const std::uint8_t*>(password.data()),
                            password.size()};
        context.options = options;
        context.report = [this](const core::Report& report) {
            reports.emplace_back(report.percent, report.message);
            typed.push_back(report);
            if (report.kind == core::ReportKind::processing) fractions.emplace_back();
            if (on_report) on_report(report.message);
        };
        context.fraction = [this](double f) {
            if (!fractions.empty()) fractions.back().push_back(f);
            if (on_fraction) on_fraction(f);
        };
    }
    RecordingContext(const RecordingContext&) = delete;

    /// Runs the batch over `files` (in this order) and returns its completion report.
    core::Completion run(const std::vector<std::string>& files, core::Mode mode) {
        return core::run_batch(context, files, mode, {});
    }

    std::string password;
    core::FileContext context;
    Reports reports;
    std::vector<core::Report> typed;             // the same reports, with their values
    std::vector<std::vector<double>> fractions;  // per file of a batch run
    std::function<void(double)> on_fraction;
    std::function<void(const std::string&)> on_report;
};

/// While it lives, every thread the core starts after the first `starts` fails to start,
/// as when the system has no room for another thread.
struct FailingThreadStarts {
    explicit FailingThreadStarts(int starts) { core::fail_thread_starts_after(starts); }
    ~FailingThreadStarts() { core::fail_thread_starts_after(-1); }
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;
};

/// While it lives, every output gets a hidden name from the start, as on a file system
/// without unnamed files.
struct NamedOutputs {
    NamedOutputs() { core::AtomicOutput::force_named(true); }
    ~NamedOutputs() { core::AtomicOutput::force_named(false); }
    NamedOutputs(const NamedOutputs&) = delete;
    NamedOutputs& operator=(const NamedOutputs&) = delete;
};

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
