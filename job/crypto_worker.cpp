#include "job/crypto_worker.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/constants.h"
#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core/ops/secure_delete.h"
#include "job/path_text.h"

namespace ostrivan {
namespace {

constexpr unsigned long PAUSE_BETWEEN_FILES_MS = 20;
constexpr qint64 FRACTION_INTERVAL_MS = 250;

/// Best effort: overwrites the text in place when this is its only reference (writing
/// to a shared one would only make a copy to write to).
void wipe(QString& text) {
    if (text.isDetached()) text.fill(QChar(u'\0'));
    text.clear();
}

}  // namespace

CryptoWorker::CryptoWorker(QStringList files, core::SecureBytes password, JobMode mode,
                           JobOptions options, QObject* parent)
    : QThread(parent),
      files_(std::move(files)),
      password_(std::move(password)),
      mode_(mode),
      options_(options) {}

CryptoWorker::CryptoWorker(QStringList files, QString password, JobMode mode, JobOptions options,
                           QObject* parent)
    : CryptoWorker(std::move(files), secret_from_text(password), mode, options, parent) {
    wipe(password);
}

CryptoWorker::~CryptoWorker() = default;

core::FileContext CryptoWorker::context() {
    core::FileContext context;
    context.password = password_.span();
    context.options = options_;
    context.report = [this](const core::Report& sent) {
        const QString message = text_from_native(sent.message);
        Q_EMIT progress_report({sent.percent, message, sent.kind, text_from_native(sent.file),
                                text_from_native(sent.reason), sent.failure});
        report(sent.percent, message);
    };
    context.fraction = [this](double fraction) { send_fraction(fraction); };
    context.cancelled = [this] { return stop_requested_.load(); };
    return context;
}

void CryptoWorker::report(int percent, const QString& message) {
    Q_EMIT progress(percent, message);
}

void CryptoWorker::send_fraction(double file_fraction) {
    if (fraction_clock_.isValid() && fraction_clock_.elapsed() < FRACTION_INTERVAL_MS) return;
    fraction_clock_.start();
    const auto done = static_cast<qint64>(file_fraction * static_cast<double>(file_size_));
    Q_EMIT file_progress(file_index_, file_count_, std::clamp<qint64>(done, 0, file_size_),
                         file_size_);
}

core::SecureBytes CryptoWorker::derive_key(const QString& password,
                                           std::span<const std::uint8_t> salt) const {
    return core::derive_key(secret_from_text(password).span(), salt);
}

core::Tag CryptoWorker::compute_hmac(std::span<const std::uint8_t> data,
                                     std::span<const std::uint8_t> key) const {
    return core::compute_hmac(data, key);
}

bool CryptoWorker::encrypt_file(const QString& path) {
    return core::encrypt_file(context(), native_from_text(path));
}

bool CryptoWorker::decrypt_file(const QString& path) {
    return core::decrypt_file(context(), native_from_text(path));
}

void CryptoWorker::secure_delete(const QString& path, int passes) {
    core::secure_delete(context(), native_from_text(path), passes);
}

QStringList CryptoWorker::process_path(const QString& path) const {
    QStringList result;
    for (const auto& file : core::process_path(native_from_text(path), mode_)) {
        result << text_from_native(file);
    }
    return result;
}

void CryptoWorker::run() {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(files_.size()));
    for (const auto& file : files_) paths.push_back(native_from_text(file));
    outcome_ = {};

    core::BatchHooks hooks;
    hooks.pause = [] { QThread::msleep(PAUSE_BETWEEN_FILES_MS); };
    hooks.stop_requested = [this] { return stop_requested_.load(); };
    hooks.file_started = [this](std::size_t index, std::size_t total, const std::string& path) {
        file_index_ = static_cast<int>(index);
        file_count_ = static_cast<int>(total);
        struct stat st {};
        file_size_ = ::stat(path.c_str(), &st) == 0 ? static_cast<qint64>(st.st_size) : 0;
        fraction_clock_.start();
        Q_EMIT file_progress(file_index_, file_count_, 0, file_size_);
    };

    hooks.files_found = [this](const core::FileList& all) {
        // The sizes the listing saw: no second look at every file by its path.
        RunSize size{static_cast<int>(all.size()), 0};
        for (std::size_t i = 0; i < all.size(); ++i) size.bytes += static_cast<qint64>(all[i].size);
        Q_EMIT run_sized(size);
    };
    hooks.nothing_found = [this](const std::string& path, const std::string& reason) {
        outcome_.empty_paths.push_back({text_from_native(path), text_from_native(reason)});
    };
    hooks.folder_unread = [this](const std::string& path, const std::string& reason) {
        outcome_.unread_folders.push_back({text_from_native(path), text_from_native(reason)});
    };

    const core::Completion done = core::run_batch(context(), paths, mode_, hooks);
    outcome_.succeeded = static_cast<int>(done.successful);
    outcome_.failed = static_cast<int>(done.failed);
    outcome_.begun =
        outcome_.succeeded + outcome_.failed - static_cast<int>(outcome_.unread_folders.size());
    outcome_.stopped = done.stopped;
    Q_EMIT finished(done.success, text_from_native(done.message));
}

}  // namespace ostrivan
