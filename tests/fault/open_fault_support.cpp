// The test program's openat(): calls in this program (the core library is linked in
// statically) reach it instead of the C library's, which it calls by its system call.
// Fortified headers would inline their own openat here, so this file goes without.
#undef _FORTIFY_SOURCE

#include "open_fault_support.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <stdexcept>

namespace {

char fault_name[256];
std::atomic<int> fault_error{0};  // 0: no fault armed

bool faulty(const char* path) {
    const int error = fault_error.load(std::memory_order_acquire);
    if (error == 0 || !path) return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, fault_name) == 0;
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, unsigned));
        va_end(args);
    }
    if (faulty(path)) {
        errno = fault_error.load(std::memory_order_acquire);
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
}

namespace ostrivan::testing {

OpenFault::OpenFault(const std::string& name, int error) {
    if (name.size() >= sizeof fault_name || error == 0) throw std::invalid_argument("fault");
    std::memcpy(fault_name, name.c_str(), name.size() + 1);
    fault_error.store(error, std::memory_order_release);
}

OpenFault::~OpenFault() {
    fault_error.store(0, std::memory_order_release);
}

}  // namespace ostrivan::testing
