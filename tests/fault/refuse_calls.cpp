// Loaded into the program with LD_PRELOAD, it refuses the calls that REFUSE names, as a
// system that lacks them would, so that the program takes its fallback:
// - "tmpfile": every open of an unnamed file (O_TMPFILE) fails with EOPNOTSUPP, as on a
//   file system that has none, so that outputs take hidden names;
// - "link_by_descriptor": naming a file by its descriptor (linkat with AT_EMPTY_PATH)
//   fails with ENOENT, as it does for an unprivileged process on kernels before 6.10,
//   so that unnamed outputs are named through /proc.
// Every other call goes through, by its system call. Each refusal is noted in the file
// that REFUSED_LOG names, so a test can tell that the fallback was taken.
#undef _FORTIFY_SOURCE

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char* call) {
    const char* refuse = std::getenv("REFUSE");
    return refuse != nullptr && std::strcmp(refuse, call) == 0;
}

void note_refusal() {
    const char* log = std::getenv("REFUSED_LOG");
    if (log == nullptr) return;
    const int fd = static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd < 0) return;
    const char line[] = "refused\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line, sizeof line - 1);
    ::close(fd);
}

int open_at(int folder, const char* path, int flags, va_list args) {
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = (flags & O_CREAT) != 0 || unnamed ? va_arg(args, mode_t) : 0;
    if (unnamed && refused("tmpfile")) {
        note_refusal();
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_at(folder, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_at(folder, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    if ((flags & AT_EMPTY_PATH) != 0 && refused("link_by_descriptor")) {
        note_refusal();
        errno = ENOENT;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}
