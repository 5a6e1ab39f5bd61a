#pragma once
// The failure type of the file operations: it carries the text shown to the user.

#include <stdexcept>
#include <string>

namespace ostrivan::core {

/// A failed check inside a file operation. `what()` is the user-facing message,
/// e.g. "File too short - not a valid encrypted file" or a platform reason text.
class CoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The file in hand was abandoned at the job's request (a stop, a signal).
class Interrupted : public CoreError {
  public:
    Interrupted() : CoreError("Interrupted") {}
};

/// The platform's reason text for an errno value ("No such file or directory").
std::string errno_text(int err);

/// Throws a CoreError with the reason text of the current errno.
[[noreturn]] void throw_errno();

}  // namespace ostrivan::core
