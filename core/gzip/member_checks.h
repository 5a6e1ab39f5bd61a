#pragma once
// The checks of gzip members whose trailers the inflater reported instead of checking
// (GzipInflater::Trailers::reported), so that the CRC-32 of the output is computed away
// from the inflating thread: by whichever thread writes a chunk's output, in chunk
// order, and for output that leaves its buffer early, by the thread that writes it.

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/gzip/gzip_stream.h"

namespace ostrivan::core {

/// What a chunk's output buffer holds for the checks, in stream order: the ends of
/// members among its bytes, and ahead of those bytes the CRC-32s of output that has
/// already left the buffer.
class MemberLedger {
  public:
    void clear() { marks_.clear(); }
    /// A member ended after the buffer's first `at` bytes.
    void member_end(std::size_t at, GzipTrailer trailer);
    /// Takes the CRC-32s of the buffer's bytes, `data`, member by member, before the
    /// buffer is emptied for more output.
    void settle(std::span<const std::uint8_t> data);

  private:
    friend class MemberChecks;
    struct Mark {
        std::size_t at = 0;      // bytes of the buffer before the mark
        bool end = false;        // a member's end, or else output that left the buffer
        uLong crc = 0;           // the trailer's, or that output's
        std::uint64_t size = 0;  // the trailer's length, or that output's
    };
    std::vector<Mark> marks_;
    std::vector<Mark> settled_;  // reused by settle()
};

/// Checks the members' output in stream order against their trailers as zlib would,
/// the CRC-32 first, then the length, and keeps the first failure.
class MemberChecks {
  public:
    /// The next chunk's output: `data`, the bytes in its buffer, and what `ledger` holds.
    void add(const MemberLedger& ledger, std::span<const std::uint8_t> data);
    /// zlib's reason for the first failed check; null while none failed.
    [[nodiscard]] const char* failure() const { return failure_; }

  private:
    uLong crc_ = 0;
    std::uint64_t size_ = 0;
    const char* failure_ = nullptr;
};

}  // namespace ostrivan::core
