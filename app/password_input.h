#pragma once
// The console's password when it is not on the command line: from the environment,
// or typed on the terminal without echo.

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "app/stop_signals.h"
#include "core/crypto/secure_bytes.h"

namespace ostrivan {

/// The environment variable a script may hand the password over in.
inline constexpr char PASSWORD_VARIABLE[] = "OSTRIVAN_PASSWORD";

/// The value of PASSWORD_VARIABLE when it is set (an empty one included). The
/// environment's copy is overwritten and the variable removed.
[[nodiscard]] std::optional<core::SecureBytes> take_password_from_environment();

/// Why no password came from the terminal: the text for standard error.
struct PromptFailure {
    std::string text;
};

/// Asks for the password on the terminal at `terminal` (standard input), with the
/// prompt on `prompt_stream` and echo turned off while it is typed; with `confirm`,
/// asks twice and refuses two different answers. The line is read whole, however long,
/// up to 65536 bytes (a longer one is refused), with the terminal's editing keys doing
/// what they do there. A stop signal or SIGQUIT while asking puts the terminal back as
/// it was and ends the process by that signal; Ctrl+Z (and the other job-control stops)
/// puts it back while the process is stopped, and the prompt takes it again once the
/// process goes on in the foreground, what was typed before kept.
[[nodiscard]] std::variant<core::SecureBytes, PromptFailure> prompt_for_password(
    int terminal, const StopSignals& signals, std::FILE* prompt_stream, bool confirm);

}  // namespace ostrivan
