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
#include <utility>

namespace ostrivan::core {

/// The unit of file I/O: reads, writes and overwrites go in chunks of this size.
inline constexpr std::size_t IO_CHUNK = 1 << 20;

/// An owned file descriptor, closed when destroyed. I/O failures throw CoreError with
/// the platform's reason, naming the file by its label ("cannot read a.txt: ...").
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd, std::string label = {}) : fd_(fd), label_(std::move(label)) {}
    Fd(Fd&& other) noexcept : fd_(other.release()), label_(std::move(other.label_)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();
    /// What the file is called in messages.
    [[nodiscard]] const std::string& label() const { return label_; }

    /// Opens the folder a path names, reached as open_path() reaches it.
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
    std::string label_;
};

/// Opens what `path` names with `flags` (O_NOFOLLOW is implied), reached one component
/// at a time from the current folder (or from "/"), each relative to the one before, so
/// that no symbolic link is followed but by this rule: a link on the way is followed
/// when it belongs to the user running the program or to root, and the final component
/// only when it is this user's own (root follows only its own links anywhere). Another
/// user's link fails with "{name} is a link owned by another user", however the path is
/// spelled ("box/.", "box/sub/..", "box/file"); a link's target is reached by the same
/// rule. A relative path starts at the folder `from` when given. A platform failure
/// names the path: "cannot open folder {path}: {reason}".
[[nodiscard]] Fd open_path(const std::string& path, int flags, const Fd* from = nullptr);

/// Takes the advisory lock of an open file for a run's turn: shared while it is only
/// read, exclusive when it will be overwritten or replaced, so that two runs of the
/// program never work on one file at once. Fails with "{name} is being processed by
/// another run" when another run holds it; where the file system has no such locks,
/// takes none.
void lock_for_turn(const Fd& fd, bool exclusive, const std::string& name);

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
    /// True while the name still leads (through a link, if one stands there) to the file
    /// `opened`.
    [[nodiscard]] bool still_leads_to(const struct stat& opened) const;
    /// Whether the name is no longer than the folder's file system allows a name to be.
    [[nodiscard]] bool name_fits() const;
    /// The folder's path as the user or the walk spelled it, for messages ("" for the
    /// current folder).
    [[nodiscard]] std::string folder_display() const;
    /// A sibling of this file in the same folder.
    [[nodiscard]] FileLocation sibling(std::string sibling_name) const;
};

/// True when two stats describe the same file (device and inode).
[[nodiscard]] bool same_file(const struct stat& a, const struct stat& b);
/// True when two stats describe the same file with the same size, modification and
/// change times: nothing was written to it, truncated, renamed over or linked to between
/// them.
[[nodiscard]] bool unchanged(const struct stat& before, const struct stat& after);

/// Holds the lock of an existing file that an output is about to replace, so that no
/// output replaces a file another run is working on. Holds nothing when nothing stands
/// under the name, when it is no regular file, or when it is `own`, the input of the
/// file in hand (whose lock is held already). Throws "{name} is being processed by another
/// run".
class ReplacedFileLock {
  public:
    ReplacedFileLock(const FileLocation& target, const struct stat& own);

  private:
    Fd fd_;
};

/// An output file written unnamed (or, where the file system cannot, under a hidden
/// temporary name ".ostrivan-XXXXXXXXXXXX.tmp") in the destination's folder, readable by
/// its owner only (access entries that a default ACL of the folder would give it are
/// removed), and published under its final name only by `commit`. Destroying an
/// uncommitted one removes it, so no failure leaves a partial file under the final name
/// or destroys an existing one.
class AtomicOutput {
  public:
    /// An output that will be `target` (the name is used in messages until `commit`).
    /// With `unnamed_allowed` false it gets a hidden name from the start, as where
    /// unnamed files are impossible.
    explicit AtomicOutput(const FileLocation& target, bool unnamed_allowed = true);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    void write(std::span<const std::uint8_t> data) { fd_.write_all(data); }
    /// Writes `data` at `offset` (pwrite): disjoint ranges may be written from several
    /// threads and in any order.
    void write_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
        fd_.write_all_at(data, offset);
    }
    /// The name it is given by `commit`, and its folder's path, for messages.
    [[nodiscard]] const std::string& name() const { return target_.name; }
    /// True when the file has a (hidden, temporary) name already: where the file system
    /// or a missing /proc rules out an unnamed file.
    [[nodiscard]] bool named() const { return !temp_name_.empty(); }
    /// Empties the file, which gives its space back at once, for an output that will
    /// not be published.
    void discard();
    /// Flushes to stable storage, gives the file the permission bits `mode` less the
    /// umask, and renames it over its name in the folder (replacing a file or a symbolic
    /// link there, never writing through it); then flushes the folder. Returns the
    /// identity of the file now under that name.
    [[nodiscard]] struct stat commit(mode_t mode);

  private:
    FileLocation target_;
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
