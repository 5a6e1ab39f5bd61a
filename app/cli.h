#pragma once
// The console front end: option parsing, the printed progress and the run itself.

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/live_line.h"
#include "core/base/mode.h"
#include "core/base/run_events.h"
#include "core/batch/batch.h"
#include "core/batch/progress.h"
#include "core/crypto/secure_bytes.h"

namespace ostrivan {

/// A report sink that prints each progress report as "[{percent}%] {message}", with
/// control characters in the message escaped so that one report is one line.
class CLIProgress {
  public:
    /// False when standard output could not take the line (errno tells why).
    [[nodiscard]] bool emit(int percent, std::string_view message);
};

/// The console's run: the core's run service on this thread, its progress lines
/// printed as they come, and a live line on standard error for a long file when that is
/// a terminal. A line that cannot be printed stops the run (the file in hand is
/// abandoned).
class CLIWorker {
  public:
    CLIWorker(std::vector<std::string> paths, core::SecureBytes password, core::Mode mode,
              core::JobOptions options);

    /// Runs the whole batch; `stop` (which a signal may set) abandons it.
    [[nodiscard]] core::RunOutcome run(std::atomic<bool>& stop);
    /// The errno of the first failed write to standard output, or 0.
    [[nodiscard]] int output_error() const { return output_error_; }
    /// Erases the live line, if one is shown.
    void clear_live_line() { live_line_.clear(); }

  private:
    void show(const core::RunEvent& event, std::atomic<bool>& stop);

    std::vector<std::string> paths_;
    core::SecureBytes password_;
    core::Mode mode_;
    core::JobOptions options_;
    CLIProgress progress_sink_;
    core::RunProgress progress_;
    LiveLine live_line_;
    int output_error_ = 0;
};

/// What the command line asked for.
struct CliRequest {
    std::vector<std::string> paths;  // exactly as typed
    std::optional<core::SecureBytes> password;
    bool decrypt = false;
    bool verify = false;  // check the containers, writing nothing
    bool compress = false;
    bool shred = false;
};
/// The command line asked for the help text.
struct CliHelp {
    std::string text;
};
/// The command line asked for the version.
struct CliVersion {
    std::string text;
};
/// The command line could not be parsed: the usage line and error go to standard error.
struct CliError {
    std::string text;
};
using CliParse = std::variant<CliRequest, CliHelp, CliVersion, CliError>;

/// Parses the arguments after the program name ("--cli" already removed). The
/// password is wiped from `argv` once copied, so that the process list no longer shows
/// it. Without `-p` the password is missing, which is an error unless
/// `password_elsewhere` (the environment or the terminal will give it).
[[nodiscard]] CliParse parse_cli(int argc, char** argv, bool password_elsewhere = false);

/// The console mode: parses (first of all, so that the password leaves the argument
/// memory at once), prints the header, runs the job on this thread and prints the
/// closing line. Returns the exit status: 0 only when everything asked for happened, 1
/// otherwise (a file failed, a path stood for no file, a folder was not read, an input
/// was not securely deleted, nothing was processed), 2 for an argument error.
/// A stop signal ends the process by that signal once the file in hand is abandoned.
[[nodiscard]] int run_cli(int argc, char** argv);

}  // namespace ostrivan
