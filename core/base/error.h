#pragma once
// The failure type of the file operations: it carries the text shown to the user, and
// what kind of failure it is where a front end tells them apart.

#include <exception>
#include <stdexcept>
#include <string>

namespace ostrivan::core {

/// Why a file failed, as far as a front end tells failures apart; the text says more.
enum class FailureKind {
    other,
    authentication,  // the tag did not match: a wrong password, or the file was altered
    interrupted,     // the run was stopped while the file was in hand
};

/// A failed check inside a file operation. `what()` is the user-facing message,
/// e.g. "File too short - not a valid encrypted file" or a platform reason text.
class CoreError : public std::runtime_error {
  public:
    explicit CoreError(const std::string& message, FailureKind kind = FailureKind::other)
        : std::runtime_error(message), kind_(kind) {}
    explicit CoreError(const char* message, FailureKind kind = FailureKind::other)
        : std::runtime_error(message), kind_(kind) {}

    [[nodiscard]] FailureKind kind() const { return kind_; }

  private:
    FailureKind kind_;
};

/// The tag did not match what was read: "Authentication failed - ...".
class AuthenticationFailed : public CoreError {
  public:
    AuthenticationFailed();
};

/// The file in hand was abandoned at the job's request (a stop, a signal).
class Interrupted : public CoreError {
  public:
    Interrupted();
};

/// The kind of a caught failure: a CoreError's own, else FailureKind::other.
[[nodiscard]] FailureKind failure_kind(const std::exception& error);

/// The text a caught failure is shown with: its `what()`, but "Out of memory" for a
/// failed allocation, whose `what()` is the library's own name for it. Every text of a
/// failure shown to the user comes from here.
[[nodiscard]] std::string failure_text(const std::exception& error);

/// The text of a caught failure: failure_text(), or "unknown error" for anything that is
/// not a std::exception.
[[nodiscard]] std::string error_text(const std::exception_ptr& error);

/// The platform's reason text for an errno value ("No such file or directory").
[[nodiscard]] std::string errno_text(int err);

/// Throws a CoreError with the reason text of the current errno.
[[noreturn]] void throw_errno();

}  // namespace ostrivan::core
