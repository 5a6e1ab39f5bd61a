#include "app/cli.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/console_text.h"
#include "app/password_input.h"
#include "app/secret_memory.h"
#include "app/startup.h"
#include "app/stop_signals.h"
#include "core/base/messages.h"
#include "core/constants.h"
#include "core/crypto/self_test.h"
#include "job/path_text.h"

namespace ostrivan {
namespace {

/// Prints "ostrivan: {text}" on standard error, control characters escaped.
void complain(const std::string& text) {
    [[maybe_unused]] const bool printed = print_line(stderr, "ostrivan: " + escape_controls(text));
}

void complain_about_output(int error) {
    complain(std::string("standard output: ") + std::strerror(error));
}

/// Prints a line on standard output; the errno of a failed write, or 0.
int print_output(const std::string& line) {
    errno = 0;
    if (print_line(stdout, line)) return 0;
    return errno != 0 ? errno : EIO;
}

/// The lines before the run; the errno of a failed write, or 0.
int print_header(JobMode mode, std::size_t path_count) {
    const std::string lines[] = {
        "", std::string(APP_NAME) + " v" + VERSION,
        std::string("Mode: ") + (mode == JobMode::decrypt ? "DECRYPT" : "ENCRYPT"),
        "Processing " + std::to_string(path_count) + " path(s)...", ""};
    for (const auto& line : lines) {
        if (const int error = print_output(line)) return error;
    }
    return 0;
}

/// The password from the first source that has one: the command line, the
/// environment, the terminal. Copied into locked memory where possible.
std::variant<core::SecureBytes, PromptFailure> choose_password(
    std::optional<core::SecureBytes>& from_arguments,
    std::optional<core::SecureBytes>& from_environment, const StopSignals& signals, bool confirm) {
    if (from_arguments) return core::SecureBytes(*from_arguments);
    if (from_environment) return core::SecureBytes(*from_environment);
    return prompt_for_password(STDIN_FILENO, signals, stderr, confirm);
}

}  // namespace

bool CLIProgress::emit(int percent, const QString& message) {
    std::string line = std::string("[").append(std::to_string(percent)).append("%] ");
    return print_line(stdout, line.append(escape_controls(native_from_text(message))));
}

CLIWorker::CLIWorker(QStringList files, core::SecureBytes password, JobMode mode,
                     JobOptions options)
    : CryptoWorker(std::move(files), std::move(password), mode, options, nullptr),
      live_line_(stderr, ::isatty(STDERR_FILENO) == 1) {
    connect(
        this, &CryptoWorker::file_progress, this,
        [this](int index, int, qint64 done, qint64 size) { live_line_.update(index, done, size); });
    connect(this, &CryptoWorker::finished, this,
            [this](bool, const QString& message) { completion_ = message; });
}

void CLIWorker::report(int percent, const QString& message) {
    live_line_.clear();
    if (output_error_ != 0) return;  // nothing more reaches a broken output
    errno = 0;
    if (!progress_sink_.emit(percent, message)) {
        output_error_ = errno != 0 ? errno : EIO;
        request_stop();
    }
}

int run_cli(int argc, char** argv) {
    // Parsing comes first, so that the password leaves the argument memory at once;
    // whether it may come from elsewhere is known without touching it.
    const bool password_elsewhere =
        std::getenv(PASSWORD_VARIABLE) != nullptr || ::isatty(STDIN_FILENO) == 1;
    CliParse parsed = parse_cli(argc, argv, password_elsewhere);
    std::optional<core::SecureBytes> from_environment = take_password_from_environment();
    protect_secret_memory();

    if (auto* help = std::get_if<CliHelp>(&parsed)) return print_line(stdout, help->text) ? 0 : 1;
    if (auto* version = std::get_if<CliVersion>(&parsed)) {
        return print_line(stdout, version->text) ? 0 : 1;
    }
    if (auto* error = std::get_if<CliError>(&parsed)) {
        [[maybe_unused]] const bool printed = print_line(stderr, error->text);
        return 2;
    }
    auto& request = std::get<CliRequest>(parsed);
    const JobMode mode = request.decrypt ? JobMode::decrypt : JobMode::encrypt;
    const JobOptions options{request.compress && mode == JobMode::encrypt, request.shred};

    // From here a stop signal ends the run cleanly, and a closed standard output is a
    // failed write instead of a sudden end.
    StopSignals stop_signals;
    ::signal(SIGPIPE, SIG_IGN);
    auto chosen =
        choose_password(request.password, from_environment, stop_signals, mode == JobMode::encrypt);
    request.password.reset();
    from_environment.reset();
    if (auto* failure = std::get_if<PromptFailure>(&chosen)) {
        complain(failure->text);
        return 2;
    }

    if (auto failure = core::run_self_test()) {
        [[maybe_unused]] const bool printed =
            print_line(stderr, "Self-test failed: " + *failure +
                                   ". The crypto library misbehaves; nothing was encrypted or "
                                   "decrypted.");
        return 1;
    }
    start_up_done();
    if (const int error = print_header(mode, request.paths.size())) {
        complain_about_output(error);
        return 1;
    }

    QStringList files;
    for (const auto& path : request.paths) files << text_from_native(path);
    CLIWorker worker(files, std::move(std::get<core::SecureBytes>(chosen)), mode, options);
    stop_signals.stop_on_signal(&worker);
    worker.run();
    stop_signals.stop_on_signal(nullptr);
    worker.clear_live_line();
    if (const int caught = StopSignals::caught()) StopSignals::end_by(caught);

    int output_error = worker.output_error();
    for (const char* line : {"", "Operation complete!"}) {
        if (output_error == 0) output_error = print_output(line);
    }

    const RunOutcome& outcome = worker.outcome();
    for (const auto& empty : outcome.empty_paths) {
        complain(native_from_text(empty.path) + ": " + native_from_text(empty.reason));
    }
    for (const auto& unread : outcome.unread_folders) {
        complain(native_from_text(unread.path) + ": " +
                 core::msg::lowercase_first(native_from_text(unread.reason)));
    }
    if (output_error != 0) complain_about_output(output_error);
    const bool all_done = output_error == 0 && !outcome.stopped && outcome.failed == 0 &&
                          outcome.begun > 0 && outcome.empty_paths.empty();
    if (all_done) return 0;
    [[maybe_unused]] const bool printed =
        print_line(stderr, escape_controls(native_from_text(worker.completion())));
    return 1;
}

}  // namespace ostrivan
