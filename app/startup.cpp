#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

namespace ostrivan {
namespace {

bool started = false;

}  // namespace

void start_up_done() {
    started = true;
}

bool start_up_is_done() {
    return started;
}

int cannot_start(const std::exception_ptr& failure) noexcept {
    const char* reason = "unknown error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        reason = "Out of memory";
    } catch (const std::system_error& e) {
        const bool errno_value = e.code().category() == std::generic_category() ||
                                 e.code().category() == std::system_category();
        reason = errno_value ? std::strerror(e.code().value()) : e.what();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    std::fputs("ostrivan: cannot start: ", stderr);
    std::fputs(reason, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return CANNOT_START;
}

}  // namespace ostrivan
