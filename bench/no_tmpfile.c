/* A file system without unnamed files, for the bench: preloaded into the program
 * (LD_PRELOAD), it refuses every open with O_TMPFILE as such a file system does
 * (EOPNOTSUPP), so that outputs are written under a hidden name from the start. Every
 * other open goes through unchanged. Built by bench/run.sh:
 *   cc -shared -fPIC -O2 -o no_tmpfile.so bench/no_tmpfile.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*fortified_fn)(int, const char*, int);

static int refuse(int flags) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return 1;
    }
    return 0;
}

static int forward(const char* name, int folder, const char* path, int flags, mode_t mode) {
    static openat_fn next[2];
    const int which = name[6] == '6'; /* "openat64" */
    if (next[which] == 0) next[which] = (openat_fn)dlsym(RTLD_NEXT, name);
    return next[which](folder, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    if (refuse(flags)) return -1;
    return forward("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    if (refuse(flags)) return -1;
    return forward("openat64", folder, path, flags, mode);
}

/* What a fortified build calls for an open that takes no mode. */
int __openat_2(int folder, const char* path, int flags) {
    static fortified_fn next;
    if (refuse(flags)) return -1;
    if (next == 0) next = (fortified_fn)dlsym(RTLD_NEXT, "__openat_2");
    return next(folder, path, flags);
}
