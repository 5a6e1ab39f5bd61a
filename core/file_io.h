#pragma once
// Owned file descriptors and atomic output files.

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

namespace ostrivan::core {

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

    /// Opens an existing regular file for reading (following links). Never blocks on
    /// a FIFO: anything that is not a regular file is refused.
    [[nodiscard]] static Fd open_regular_for_reading(const std::string& path);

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

/// An output file written under a hidden temporary name in the destination's folder
/// and renamed over the final name only by `commit`. Destroying an uncommitted one
/// removes the temporary file, so no failure leaves a partial file under the final
/// name or destroys an existing one. Temporary names look like ".ostrivan-XXXXXXXXXXXX.tmp".
class AtomicOutput {
  public:
    /// Creates the temporary file in `folder` ("" for the current folder), with the
    /// permissions of a plainly created file (0666 less the umask).
    explicit AtomicOutput(const std::string& folder);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    void write(std::span<const std::uint8_t> data) { fd_.write_all(data); }
    /// Writes `data` at `offset` (pwrite): disjoint ranges may be written from several
    /// threads and in any order.
    void write_at(std::span<const std::uint8_t> data, std::uint64_t offset) {
        fd_.write_all_at(data, offset);
    }
    /// Flushes to stable storage and renames over `final_path`, which must lie in the
    /// same folder (replacing a file or a symbolic link there, never writing through
    /// it). Returns the identity of the file now under the final name.
    [[nodiscard]] struct stat commit(const std::string& final_path);

    const std::string& temp_path() const { return temp_path_; }

  private:
    std::string temp_path_;
    Fd fd_;
    bool committed_ = false;
};

/// The folder part of a path ("" for a bare name) and its final component.
[[nodiscard]] std::string parent_folder(const std::string& path);
[[nodiscard]] std::string file_name(const std::string& path);
/// Joins a folder from parent_folder() with a bare file name.
[[nodiscard]] std::string join_path(const std::string& folder, const std::string& name);

}  // namespace ostrivan::core
