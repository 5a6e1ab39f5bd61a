#pragma once
// The operations on one file: encryption into a container, decryption with its
// checks, and secure deletion. None of them lets a failure escape: each reports it
// through the context's `report` with percent 0 and returns false (or nothing).

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/error.h"

namespace ostrivan::core {

class KeyPrefetch;

/// The two job options. `compress` applies to encryption only.
struct JobOptions {
    bool compress = false;
    bool shred_original = false;
};

/// Receives a progress report: a percent from 0 to 100 and a message (UTF-8, with
/// file names as the file system spells them).
using ReportFn = std::function<void(int percent, const std::string& message)>;
/// Receives the fraction (0 to 1) done of the file in hand; for progress display only.
using FractionFn = std::function<void(double fraction)>;

/// What the operations read from the job that owns them.
struct FileContext {
    std::span<const std::uint8_t> password;  // UTF-8 bytes
    JobOptions options;
    ReportFn report;
    FractionFn fraction;  // may be empty
    /// May be empty. Polled between chunks: once it returns true, the file in hand is
    /// abandoned (its partial output removed, its input untouched) and reported as
    /// "Interrupted".
    std::function<bool()> cancelled;
    /// May be null. Keys derived ahead for the files of a batch (see KeyPrefetch).
    KeyPrefetch* keys = nullptr;

    /// Throws Interrupted once `cancelled` says so.
    void check_cancelled() const {
        if (cancelled && cancelled()) throw Interrupted();
    }
};

/// Encrypts `path` into `path` + ".enc". Returns true on success; a failure of the
/// secure deletion that follows (when asked) is reported but leaves the result true.
[[nodiscard]] bool encrypt_file(const FileContext& context, const std::string& path);

/// Verifies and decrypts the container at `path` and writes the restored file (its
/// stored name in the same folder, or the container's name without ".enc", or with
/// ".dec" appended). Nothing appears under the final name before the tag is verified
/// and the whole payload was decrypted, unpadded and decompressed.
[[nodiscard]] bool decrypt_file(const FileContext& context, const std::string& path);

/// Overwrites the file `passes` times with random bytes, flushing each pass to stable
/// storage, then removes it. Refuses symbolic links. Failures are reported as
/// "Warning: Could not securely delete {filename}".
void secure_delete(const FileContext& context, const std::string& path, int passes = 3);

/// As secure_delete, for the input of a finished operation: a file that is `keep` (same
/// device and inode) is left alone without a warning, as it is the output that was just
/// written; any other file than `input`, the one that was read, is left alone with the
/// warning, as it replaced the input meanwhile.
void secure_delete_unless(const FileContext& context, const std::string& path,
                          const struct stat& input, const struct stat& keep, int passes = 3);

}  // namespace ostrivan::core
