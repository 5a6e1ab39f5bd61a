#include "core/base/error.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/messages.h"

namespace ostrivan::core {

CoreError::CoreError(Failure failure) : failure_(std::move(failure)), text_(describe(failure_)) {}

CoreError::CoreError(ErrorKind kind, std::string object, std::string detail)
    : CoreError(Failure{kind, FileOp::none, 0, std::move(object), {}, std::move(detail)}) {}

CoreError system_error(int code, FileOp op, std::string object, std::string folder) {
    return CoreError(
        Failure{ErrorKind::system, op, code, std::move(object), std::move(folder), {}});
}

void throw_errno(FileOp op, std::string object, std::string folder) {
    throw system_error(errno, op, std::move(object), std::move(folder));
}

Failure failure_of(const std::exception& error) {
    if (const auto* core = dynamic_cast<const CoreError*>(&error)) return core->failure();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return Failure{.kind = ErrorKind::out_of_memory};
    }
    // A library's own words are never shown: the kind says there was an error.
    return Failure{.kind = ErrorKind::unknown};
}

Failure failure_of(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failure_of(e);
    } catch (...) {
        return Failure{.kind = ErrorKind::unknown};
    }
}

std::string errno_text(int err) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    return strerror_r(err, buffer, sizeof buffer);
}

}  // namespace ostrivan::core
