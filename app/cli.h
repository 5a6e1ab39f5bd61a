#pragma once
// The console front end: option parsing, the printed progress and the run itself.

#include <QString>

#include <string>
#include <variant>
#include <vector>

#include "job/crypto_worker.h"

namespace ostrivan {

/// A report sink that prints each progress report as "[{percent}%] {message}".
class CLIProgress {
  public:
    void emit(int percent, const QString& message);
};

/// A batch job whose progress reports are printed instead of signalled. Its
/// completion report still goes out on `finished`, which nothing listens to.
class CLIWorker : public CryptoWorker {
    Q_OBJECT
  public:
    CLIWorker(QStringList files, QString password, JobMode mode, JobOptions options);

  protected:
    void report(int percent, const QString& message) override;

  private:
    CLIProgress progress_sink_;
};

/// What the command line asked for.
struct CliRequest {
    std::vector<std::string> paths;  // exactly as typed
    std::string password;
    bool decrypt = false;
    bool compress = false;
    bool shred = false;
};
/// The command line asked for the help text.
struct CliHelp {
    std::string text;
};
/// The command line could not be parsed: the usage line and error go to standard error.
struct CliError {
    std::string text;
};

/// Parses the arguments after the program name ("--cli" already removed). The password
/// is wiped from `argv` once copied, so that the process list no longer shows it.
[[nodiscard]] std::variant<CliRequest, CliHelp, CliError> parse_cli(int argc, char** argv);

/// The console mode: parses, prints the header, runs the job on this thread and
/// prints the closing line. Ends the process with status 2 on an argument error.
void run_cli(int argc, char** argv);

}  // namespace ostrivan
