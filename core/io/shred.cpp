// Secure deletion: overwrite in place with random bytes, flush each pass, remove.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "core/base/error.h"
#include "core/crypto/crypto.h"
#include "core/io/file_io.h"
#include "core/ops/file_ops.h"

namespace ostrivan::core {
namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/// Overwrites and removes the file. `keep`, when given, names a file to leave alone;
/// `input`, when given, the only file that may be overwritten, as it was before it was
/// read.
void shred(const FileLocation& file, const struct stat* input, const struct stat* keep,
           int passes) {
    struct stat named {};
    if (!file.stat_here(named)) throw_errno();
    // A link's target may lie anywhere (outside the chosen folder, say): never
    // overwrite through one.
    if (S_ISLNK(named.st_mode)) throw CoreError("symbolic link");
    if (keep && same_file(named, *keep)) return;
    if (input && !same_file(named, *input)) throw CoreError("file replaced");

    Fd fd(::openat(file.folder->get(), file.name.c_str(),
                   O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) throw_errno();
    const struct stat st = fd.status();
    if (!S_ISREG(st.st_mode) || !same_file(st, named)) throw CoreError("file changed");
    // Another name of the same data (a snapshot in a hard-linked backup, say) would lose
    // it too.
    if (st.st_nlink > 1) throw CoreError("file has other hard links");
    // What was written after the read is in no container.
    if (input && (st.st_size != input->st_size || !same_time(st.st_mtim, input->st_mtim) ||
                  !same_time(st.st_ctim, input->st_ctim))) {
        throw CoreError("file changed since it was read");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    SecureBytes noise(static_cast<std::size_t>(std::min<std::uint64_t>(IO_CHUNK, size)));
    for (int pass = 0; pass < passes; ++pass) {
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) throw_errno();
        for (std::uint64_t done = 0; done < size;) {
            auto n = static_cast<std::size_t>(std::min<std::uint64_t>(noise.size(), size - done));
            random_bytes(noise.span().first(n));
            fd.write_all(noise.span().first(n));
            done += n;
        }
        fd.sync();
    }
    fd.reset();
    if (!file.stat_here(named) || !same_file(named, st)) throw CoreError("file replaced");
    if (::unlinkat(file.folder->get(), file.name.c_str(), 0) != 0) throw_errno();
}

void shred_reporting(const FileContext& context, const FileLocation& file, const struct stat* input,
                     const struct stat* keep, int passes) {
    try {
        context.check_cancelled();  // a stopped run leaves the input as it is, and says so
        shred(file, input, keep, passes);
    } catch (const std::exception&) {
        context.report(0, "Warning: Could not securely delete " + file.name);
    }
}

}  // namespace

void secure_delete(const FileContext& context, const std::string& path, int passes) {
    FileLocation file;
    try {
        file = FileLocation::of_path(path);
    } catch (const std::exception&) {
        context.report(0, "Warning: Could not securely delete " + file_name(path));
        return;
    }
    shred_reporting(context, file, nullptr, nullptr, passes);
}

void secure_delete_input(const FileContext& context, const FileLocation& file,
                         const struct stat& input, const struct stat& keep) {
    shred_reporting(context, file, &input, &keep, SHRED_PASSES);
}

}  // namespace ostrivan::core
