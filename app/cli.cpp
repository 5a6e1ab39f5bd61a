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
#include "core/crypto/self_test.h"
#include "core/io/shred_limits.h"
#include "core/strength/guess_time.h"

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
int print_header(core::Mode mode, std::size_t path_count) {
    for (const auto& line : core::console_header(mode, path_count)) {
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

/// What the user should know before the run, on standard error: an encryption password
/// that falls to guessing in under a day, and each file system of the paths where secure
/// deletion cannot reach every copy. Nothing is refused: the user decides.
void warn_before_run(core::Mode mode, const core::SecureBytes& password,
                     const std::vector<std::string>& paths, bool shred) {
    if (const auto risk = core::guessing_risk(mode, password.span())) {
        complain(core::weak_password_warning(*risk));
    }
    if (!shred) return;
    for (const auto& place : core::shred_limits(paths)) {
        complain("warning: " + core::msg::lowercase_first(core::shred_limit_text(place)));
    }
}

}  // namespace

bool CLIProgress::emit(int percent, std::string_view message) {
    std::string line = std::string("[").append(std::to_string(percent)).append("%] ");
    return print_line(stdout, line.append(escape_controls(message)));
}

namespace {

/// A file in hand for longer than this gets the live line.
constexpr std::int64_t LIVE_AFTER_MS = 1000;

}  // namespace

CLIWorker::CLIWorker(std::vector<std::string> paths, core::SecureBytes password, core::Mode mode,
                     core::JobOptions options)
    : paths_(std::move(paths)),
      password_(std::move(password)),
      mode_(mode),
      options_(options),
      progress_(core::steady_milliseconds),
      live_line_(stderr, ::isatty(STDERR_FILENO) == 1) {}

core::RunOutcome CLIWorker::run(std::atomic<bool>& stop) {
    const core::RunRequest request{paths_, mode_, options_, password_.span()};
    core::RunControl control;
    control.stop_requested = [&stop] { return stop.load(); };
    return core::run_batch(
        request, [this, &stop](const core::RunEvent& event) { show(event, stop); }, control);
}

void CLIWorker::show(const core::RunEvent& event, std::atomic<bool>& stop) {
    progress_.update(event);
    // What did not happen, and an existing file replaced, is told on standard error as
    // it happens; standard output keeps its lines.
    if (const auto note = core::note_line(event)) {
        live_line_.clear();
        [[maybe_unused]] const bool printed =
            print_line(stderr, "ostrivan: " + escape_controls(*note));
    }
    if (event.kind == core::EventKind::bytes_done) {
        if (progress_.file_elapsed_ms() >= LIVE_AFTER_MS) live_line_.show(progress_.text());
        return;
    }
    const auto line = core::progress_line(event);
    if (!line) return;
    live_line_.clear();
    if (output_error_ != 0) return;  // nothing more reaches a broken output
    errno = 0;
    // A verification says one plain line for each container.
    const bool printed = mode_ == core::Mode::verify
                             ? print_line(stdout, escape_controls(line->message))
                             : progress_sink_.emit(line->percent, line->message);
    if (!printed) {
        output_error_ = errno != 0 ? errno : EIO;
        stop = true;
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
    const core::Mode mode = request.verify    ? core::Mode::verify
                            : request.decrypt ? core::Mode::decrypt
                                              : core::Mode::encrypt;
    const core::JobOptions options{request.compress, request.shred};

    // From here a stop signal ends the run cleanly, and a closed standard output is a
    // failed write instead of a sudden end.
    StopSignals stop_signals;
    ::signal(SIGPIPE, SIG_IGN);
    auto chosen = choose_password(request.password, from_environment, stop_signals,
                                  mode == core::Mode::encrypt);
    request.password.reset();
    from_environment.reset();
    if (auto* failure = std::get_if<PromptFailure>(&chosen)) {
        complain(failure->text);
        return 2;
    }

    if (auto failure = core::run_self_test()) {
        [[maybe_unused]] const bool printed =
            print_line(stderr, escape_controls(core::self_test_failure_line(*failure)));
        return 1;
    }
    start_up_done();
    warn_before_run(mode, std::get<core::SecureBytes>(chosen), request.paths,
                    options.shred_original);
    if (const int error = print_header(mode, request.paths.size())) {
        complain_about_output(error);
        return 1;
    }

    core::RunOutcome outcome;
    int output_error = 0;
    {
        CLIWorker worker(std::move(request.paths), std::move(std::get<core::SecureBytes>(chosen)),
                         mode, options);
        std::atomic<bool> stop{false};
        stop_signals.stop_on_signal(&stop);
        outcome = worker.run(stop);
        stop_signals.stop_on_signal(nullptr);
        worker.clear_live_line();
        output_error = worker.output_error();
    }
    // The worker and its copy of the password are gone before a signal ends the
    // program, which unwinds nothing.
    if (const int caught = StopSignals::caught()) StopSignals::end_by(caught);

    for (const std::string& line :
         {std::string(), escape_controls(core::console_closing(outcome))}) {
        if (output_error == 0) output_error = print_output(line);
    }
    if (output_error != 0) complain_about_output(output_error);
    if (output_error == 0 && outcome.success()) return 0;
    if (mode != core::Mode::verify) {
        [[maybe_unused]] const bool printed =
            print_line(stderr, escape_controls(core::completion_text(outcome)));
    }
    return 1;
}

}  // namespace ostrivan
