#include "core/base/error.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "core/base/messages.h"

namespace ostrivan::core {

AuthenticationFailed::AuthenticationFailed()
    : CoreError(msg::AUTH_FAILED, FailureKind::authentication) {}

Interrupted::Interrupted() : CoreError(msg::INTERRUPTED, FailureKind::interrupted) {}

FailureKind failure_kind(const std::exception& error) {
    const auto* core = dynamic_cast<const CoreError*>(&error);
    return core ? core->kind() : FailureKind::other;
}

std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return msg::OUT_OF_MEMORY;
    return error.what();
}

std::string error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failure_text(e);
    } catch (...) {
        return msg::UNKNOWN_ERROR;
    }
}

std::string errno_text(int err) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    return strerror_r(err, buffer, sizeof buffer);
}

void throw_errno() {
    throw CoreError(errno_text(errno));
}

}  // namespace ostrivan::core
