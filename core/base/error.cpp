#include "core/base/error.h"

#include <openssl/err.h>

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

std::string openssl_error_text(const char* fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : fallback;
}

}  // namespace ostrivan::core
