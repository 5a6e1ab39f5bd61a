#pragma once
// What the operations on one file read from the job that owns them.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/base/mode.h"
#include "core/io/file_io.h"
#include "core/io/run_inputs.h"
#include "core/ops/key_source.h"

namespace ostrivan::core {

/// The two job options. `compress` applies to encryption only.
struct JobOptions {
    bool compress = false;
    bool shred_original = false;
};

/// Receives what an operation tells about the file in hand: its failure, a secure
/// deletion that did not happen, an existing file it replaced.
using ReportFn = std::function<void(const RunEvent& event)>;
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

/// Moments of a restore whose output can only have a hidden name, when the container is
/// read twice.
enum class RestoreMoment {
    between_reads,      // the tag matched; the second read has not begun
    second_read_ended,  // the second read ended, well or not; the output still stands
};

/// What tests steer inside the operations, handed in with the context. The program
/// leaves it as it is.
struct OperationSeams {
    /// False makes every output take a hidden name from the start, as where the file
    /// system has no unnamed files.
    bool unnamed_outputs = true;
    /// Called at each moment of a restore read twice, on the operation's thread.
    std::function<void(RestoreMoment)> restore_moment;
    /// Called before each read of an input being encrypted, with its name and the offset
    /// read from, on the thread that reads.
    std::function<void(const std::string& name, std::uint64_t offset)> input_read;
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
    /// May be null (a lone operation); the inputs of the run, set by the batch.
    const RunInputs* inputs = nullptr;
    /// May be empty. Keys prepared ahead for the files of a run.
    KeySource keys;
    OperationSeams seams;

    /// Throws Interrupted once `cancelled` says so.
    void check_cancelled() const {
        if (cancelled && cancelled()) throw CoreError(ErrorKind::interrupted);
    }
};

/// Refuses an output named `target` beside `file` (whose opened input is `opened`) that
/// would replace another input of the run: one found under that name in that folder, or
/// the same file (device and inode) as an input, such as another hard link of it. The
/// file's own name and the file itself are not another input.
void check_not_an_input(const FileContext& context, const FileLocation& file,
                        const struct stat& opened, const std::string& target);

}  // namespace ostrivan::core
