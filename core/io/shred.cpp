// Secure deletion: overwrite in place with random bytes, flush each pass, remove.

#include "core/io/shred.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "core/base/error.h"
#include "core/crypto/crypto.h"
#include "core/crypto/secure_bytes.h"

namespace ostrivan::core {

void shred(const FileLocation& file, const struct stat* input, const struct stat* keep,
           int passes) {
    struct stat named {};
    if (!file.stat_here(named)) throw_errno();
    // A link's target may lie anywhere (outside the chosen folder, say): never
    // overwrite through one.
    if (S_ISLNK(named.st_mode)) throw CoreError(ErrorKind::shred_symbolic_link);
    if (keep && same_file(named, *keep)) return;
    if (input && !same_file(named, *input)) throw CoreError(ErrorKind::shred_file_replaced);

    Fd fd(::openat(file.folder->get(), file.name.c_str(),
                   O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) throw_errno();
    const struct stat st = fd.status();
    if (!S_ISREG(st.st_mode) || !same_file(st, named))
        throw CoreError(ErrorKind::shred_file_changed);
    // Another name of the same data (a snapshot in a hard-linked backup, say) would lose
    // it too.
    if (st.st_nlink > 1) throw CoreError(ErrorKind::shred_other_hard_links);
    // What was written after the read is in no container.
    if (input && !unchanged(*input, st)) {
        throw CoreError(ErrorKind::shred_changed_since_read);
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
    if (!file.stat_here(named) || !same_file(named, st))
        throw CoreError(ErrorKind::shred_file_replaced);
    if (::unlinkat(file.folder->get(), file.name.c_str(), 0) != 0) throw_errno();
}

}  // namespace ostrivan::core
