#pragma once
// Owned file descriptors, the files a run works on (a name inside an open folder) and
// atomic output files.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ostrivan::core {

/// The unit of file I/O: reads, writes and overwrites go in chunks of this size.
inline constexpr std::size_t IO_CHUNK = 1 << 20;

/// An owned file descriptor, closed when destroyed. I/O failures throw CoreError
/// with the platform's reason text.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

    /// Opens a folder named by a path, following links as the user named it.
    [[nodiscard]] static Fd open_folder(const std::string& path);

    [[nodiscard]] struct stat status() const;
    /// Reads up to out.size() bytes, fewer only at end of file.
    [[nodiscard]] std::size_t read_some(std::span<std::uint8_t> out);
    /// Reads exactly out.size() bytes at `offset`; returns false at a premature end.
    [[nodiscard]] bool read_exact_at(std::span<std::uint8_t> out, std::uint64_t offset);
    void write_all(std::span<const std::uint8_t> data);
    /// Writes all of `data` at `offset` without moving the file position; safe to call
    /// from several threads at once for disjoint ranges.
    void write_all_at(std::span<const std::uint8_t> data, std::uint64_t offset);
    void sync();

  private:
    int fd_ = -1;
};

/// What a run's listing found under a file's name, to be found there again at its turn.
struct ListedIdentity {
    bool identified = false;  // dev and ino are known: else nothing may be opened there
    dev_t dev = 0;            // of the file, reached through a link in its place
    ino_t ino = 0;
    bool link = false;  // a symbolic link stood under the name
};

/// One file of a run: a name (one path component) inside an open folder. Every open,
/// rename and removal goes through the folder's descriptor, so a folder swapped for a
/// link after the walk cannot redirect the work, and depth is not bounded by PATH_MAX.
struct FileLocation {
    std::shared_ptr<const Fd> folder;
    std::string name;
    std::string display;  // the path as the user or the walk spelled it, for messages
    /// Set for a file of a run's list: the name must still lead to the file listed, and
    /// through a link only when a link stood there at the listing.
    std::optional<ListedIdentity> listed = std::nullopt;

    /// The location of a path as given: its folder opened as named, its final component.
    [[nodiscard]] static FileLocation of_path(const std::string& path);

    /// Opens the file for reading. A link in its place is followed only when it belongs
    /// to the user running the program; another user's link fails with "{name} is a link
    /// owned by another user", whoever owns the folder. When the file was listed, the
    /// file opened must be the one listed (device and inode), reached through a link
    /// only if one stood there then: anything else fails with "{name} was replaced".
    /// Never blocks on a FIFO nor takes a terminal: anything but a regular file is
    /// refused.
    [[nodiscard]] Fd open_for_reading() const;
    /// What stands under the name now, without following a link there; false when nothing.
    [[nodiscard]] bool stat_here(struct stat& st) const;
    /// A sibling of this file in the same folder.
    [[nodiscard]] FileLocation sibling(std::string sibling_name) const;
};

/// True when two stats describe the same file (device and inode).
[[nodiscard]] bool same_file(const struct stat& a, const struct stat& b);

/// An output file written unnamed (or, where the file system cannot, under a hidden
/// temporary name ".ostrivan-XXXXXXXXXXXX.tmp") in the destination's folder, readable by
/// its owner only (access entries that a default ACL of the folder would give it are
/// removed), and published under its final name only by `commit`. Destroying an
/// uncommitted one removes it, so no failure leaves a partial file under the final name
/// or destroys an existing one.
class AtomicOutput {
  public:
    explicit AtomicOutput(std::shared_ptr<const Fd> folder);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    void write(std::span<const std::uint8_t> data) { fd_.write_all(data); }
    /// Writes `data` at `offset` (pwrite): disjoint ranges may be written from several
    /// threads and in any order.
    void write_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
        fd_.write_all_at(data, offset);
    }
    /// True when the file has a (hidden, temporary) name already: where the file system
    /// or a missing /proc rules out an unnamed file.
    [[nodiscard]] bool named() const { return !temp_name_.empty(); }
    /// Empties the file, which gives its space back at once, for an output that will
    /// not be published.
    void discard();
    /// For tests: every output made while this is on gets a hidden name, as where
    /// unnamed files are impossible.
    static void force_named(bool on);
    /// Flushes to stable storage, gives the file the permission bits `mode` less the
    /// umask, and renames it over `final_name` in the folder (replacing a file or a
    /// symbolic link there, never writing through it); then flushes the folder. Returns
    /// the identity of the file now under the final name.
    [[nodiscard]] struct stat commit(const std::string& final_name, mode_t mode);

  private:
    std::shared_ptr<const Fd> folder_;
    std::string temp_name_;  // empty while the file has no name
    Fd fd_;
    bool committed_ = false;
};

/// The process's file-creation mask, read without changing it.
[[nodiscard]] mode_t current_umask();

/// The folder part of a path ("" for a bare name) and its final component.
[[nodiscard]] std::string parent_folder(const std::string& path);
[[nodiscard]] std::string file_name(const std::string& path);
/// Joins a folder from parent_folder() with a bare file name.
[[nodiscard]] std::string join_path(const std::string& folder, const std::string& name);

}  // namespace ostrivan::core
