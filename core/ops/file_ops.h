#pragma once
// The operations on one file: encryption into a container, decryption with its
// checks, and secure deletion. None of them lets a failure escape: each reports it
// through the context's `report` with percent 0 and returns false (or nothing).

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "core/base/error.h"
#include "core/format/container.h"
#include "core/io/file_io.h"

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

/// The files a run has published so far (device and inode), so that no later file of
/// the same run replaces one of them.
class RunOutputs {
  public:
    void add(const struct stat& st) { ids_.emplace(st.st_dev, st.st_ino); }
    [[nodiscard]] bool contains(const struct stat& st) const {
        return ids_.count({st.st_dev, st.st_ino}) > 0;
    }

  private:
    std::set<std::pair<dev_t, ino_t>> ids_;
};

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
    /// May be null (a lone operation); set by the batch for the length of a run.
    RunOutputs* outputs = nullptr;
    /// May be null. Keys derived ahead for the files of a batch (see KeyPrefetch).
    KeyPrefetch* keys = nullptr;

    /// Throws Interrupted once `cancelled` says so.
    void check_cancelled() const {
        if (cancelled && cancelled()) throw Interrupted();
    }
};

/// Encrypts the file into a container beside it, named as the file with ".enc" added.
/// Returns true on success; a failure of the secure deletion that follows (when asked)
/// is reported but leaves the result true.
[[nodiscard]] bool encrypt_file(const FileContext& context, const FileLocation& file);
[[nodiscard]] bool encrypt_file(const FileContext& context, const std::string& path);

/// Verifies and decrypts the container and writes the restored file (its stored name
/// in the same folder, or the container's name without ".enc", or with ".dec"
/// appended). Nothing appears under the final name before the tag is verified and the
/// whole payload was decrypted, unpadded and decompressed; a file restored earlier in
/// the same run is never replaced.
[[nodiscard]] bool decrypt_file(const FileContext& context, const FileLocation& file);
[[nodiscard]] bool decrypt_file(const FileContext& context, const std::string& path);

/// Overwrites the file `passes` times with random bytes, flushing each pass to stable
/// storage, then removes it. Refuses symbolic links and files with other hard links.
/// Failures are reported as "Warning: Could not securely delete {filename}".
void secure_delete(const FileContext& context, const std::string& path, int passes = SHRED_PASSES);

/// As secure_delete, for the input of a finished operation. `input` is the input as it
/// was opened, before it was read: only that file, unchanged since (size, modification
/// and change times), is overwritten; anything else under its name is left alone with
/// the warning. A file that is `keep` (the output just written under the input's own
/// name) is left alone without a warning.
void secure_delete_input(const FileContext& context, const FileLocation& file,
                         const struct stat& input, const struct stat& keep);

}  // namespace ostrivan::core
