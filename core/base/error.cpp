#include "core/base/error.h"

#include <cerrno>
#include <cstring>

namespace ostrivan::core {

std::string errno_text(int err) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    return strerror_r(err, buffer, sizeof buffer);
}

void throw_errno() {
    throw CoreError(errno_text(errno));
}

}  // namespace ostrivan::core
