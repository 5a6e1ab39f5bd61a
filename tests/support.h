#pragma once
// Shared fixtures for the tests: a temporary folder and file helpers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ostrivan::testing {

namespace fs = std::filesystem;

/// A fresh folder removed with everything in it when the test ends; in the system's
/// temporary folder, or in `parent`.
class TempDir {
  public:
    explicit TempDir(const fs::path& parent = fs::temp_directory_path()) {
        std::string pattern = (parent / "ostrivan-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Restore permissions that a test may have taken away, then remove.
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code kind_ec;
            if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

/// Whether `path` lies on a tmpfs.
inline bool on_tmpfs(const std::string& path) {
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && static_cast<std::uint32_t>(fs.f_type) == TMPFS_MAGIC;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The file `name` in the open folder `folder` (its first 64 KiB), or "<absent>": for
/// trees deeper than a path can name.
inline std::string read_below(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<absent>";
    std::string data(1 << 16, '\0');
    const ssize_t n = ::read(fd, data.data(), data.size());
    ::close(fd);
    return data.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0);
}

inline void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

/// Names in `folder`, sorted (hidden ones included).
inline std::vector<std::string> list_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// The files this process holds open inside `folder` (named, or created there without
/// a name: "folder/#inode (deleted)"), with `writable` set for those open for writing.
/// Read from /proc, so it sees every descriptor, whichever part of the program opened it.
struct OpenFile {
    std::string path;
    bool writable = false;
    mode_t mode = 0;  // type and permission bits
};
inline std::vector<OpenFile> open_files_in(const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    std::vector<OpenFile> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(entry.path(), link_ec).string();
        struct stat st {};
        if (link_ec || target.rfind(prefix, 0) != 0 || ::stat(entry.path().c_str(), &st) != 0) {
            continue;
        }
        const int flags = ::fcntl(std::stoi(entry.path().filename()), F_GETFL);
        found.push_back({target, flags >= 0 && (flags & O_ACCMODE) != O_RDONLY, st.st_mode});
    }
    return found;
}

inline bool any_open_for_writing_in(const fs::path& folder) {
    const auto open = open_files_in(folder);
    return std::any_of(open.begin(), open.end(), [](const OpenFile& f) { return f.writable; });
}

/// The bytes this process has read through read(2) and pread(2) so far.
inline std::uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    for (std::string field; io >> field;) {
        std::uint64_t value = 0;
        io >> value;
        if (field == "rchar:") return value;
    }
    return 0;
}

/// The permission bits of the regular files this process holds open for writing in
/// `folder`, named or not.
inline std::vector<mode_t> outputs_open_for_writing(const fs::path& folder) {
    std::vector<mode_t> modes;
    for (const auto& file : open_files_in(folder)) {
        if (file.writable && S_ISREG(file.mode)) modes.push_back(file.mode & 07777);
    }
    return modes;
}

/// Deterministic pseudo-random bytes (not for secrets).
inline std::string pattern_bytes(std::size_t size, std::uint32_t seed = 1) {
    std::string data(size, '\0');
    for (auto& c : data) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return data;
}

/// A password that holds for centuries against the attacker the program assumes: a run
/// that encrypts with it is not warned about its password.
inline const std::string STRONG_PASSWORD = "qJ7#vR2!pX9@mL4$wT";

/// Standard error without the warnings that secure deletion cannot reach every copy
/// ("ostrivan: warning: files on ..."): whether a run gets them depends on the file system
/// and the disk of the machine's temporary folder, not on what a test looks at.
inline std::string without_shred_limit_warnings(const std::string& err) {
    const std::string warning = "ostrivan: warning: files on ";
    std::string kept;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(at, warning.size(), warning) != 0) kept.append(err, at, end - at);
        at = end;
    }
    return kept;
}

}  // namespace ostrivan::testing
