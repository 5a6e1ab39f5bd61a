// Secure deletion: overwrite in place with random bytes, flush each pass, remove.

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <vector>

#include "core/crypto.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/file_ops.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = 1 << 20;

/// Overwrites and removes `path`; `keep`, when given, names a file to leave alone, and
/// `input`, when given, the only file that may be overwritten.
void shred(const std::string& path, const struct stat* input, const struct stat* keep, int passes) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) throw_errno();
    // A link's target may lie anywhere (outside the chosen folder, say): never
    // overwrite through one.
    if (S_ISLNK(named.st_mode)) throw CoreError("symbolic link");
    if (keep && named.st_dev == keep->st_dev && named.st_ino == keep->st_ino) return;
    if (input && (named.st_dev != input->st_dev || named.st_ino != input->st_ino)) {
        throw CoreError("file replaced");
    }

    Fd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) throw_errno();
    const struct stat st = fd.status();
    if (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
        throw CoreError("file changed");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    SecureBytes noise(static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, size)));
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
    if (::unlink(path.c_str()) != 0) throw_errno();
}

void shred_reporting(const FileContext& context, const std::string& path, const struct stat* input,
                     const struct stat* keep, int passes) {
    try {
        context.check_cancelled();  // a stopped run leaves the input as it is, and says so
        shred(path, input, keep, passes);
    } catch (const std::exception&) {
        context.report(0, "Warning: Could not securely delete " + file_name(path));
    }
}

}  // namespace

void secure_delete(const FileContext& context, const std::string& path, int passes) {
    shred_reporting(context, path, nullptr, nullptr, passes);
}

void secure_delete_unless(const FileContext& context, const std::string& path,
                          const struct stat& input, const struct stat& keep, int passes) {
    shred_reporting(context, path, &input, &keep, passes);
}

}  // namespace ostrivan::core
