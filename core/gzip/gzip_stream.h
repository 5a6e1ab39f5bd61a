#pragma once
// Streaming gzip (RFC 1952) inflation into room the caller gives.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>

namespace ostrivan::core {

/// A gzip member's trailer as stored: the CRC-32 and the length (modulo 2^32) of the
/// member's output.
struct GzipTrailer {
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

/// Inflates gzip data into room the caller gives: several members in a row are joined,
/// zero bytes after a member are skipped, anything else (zero bytes before the first
/// member included) is an error. Errors throw CoreError with zlib's reason (or ours) as
/// text.
///
/// With `Trailers::reported`, zlib checks each member's header but leaves its trailer
/// unchecked, and the caller checks the output against the trailer reported with the
/// member's end (the CRC-32 first, then the length, as zlib does): the CRC-32 can then
/// be computed on another thread than the one inflating. The memory zlib takes for
/// inflating is wiped before it is freed.
class GzipInflater {
  public:
    enum class Trailers { checked, reported };
    struct Step {
        std::size_t read = 0;                   // bytes of input used
        std::size_t written = 0;                // bytes of output made
        std::optional<GzipTrailer> member_end;  // a member ended with this step's output
    };

    explicit GzipInflater(Trailers trailers = Trailers::checked);
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    /// Inflates from `in` into `out` (not empty) until a member ends, `out` is full or
    /// `in` is used up. What inflate holds back when `out` fills comes with the next call.
    [[nodiscard]] Step inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    /// After the last input: what inflate still holds, into `out`; to be called until it
    /// writes nothing. Throws when the data ended inside a member.
    [[nodiscard]] Step finish(std::span<std::uint8_t> out);

  private:
    void start_member();
    [[nodiscard]] int run(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                          Step& step);

    static constexpr std::size_t TRAILER = 8;
    z_stream stream_{};
    gz_header header_{};
    Trailers trailers_;
    bool in_member_ = false;
    bool after_member_ = false;             // zero bytes are skipped only after a member
    std::uint8_t last_read_[TRAILER] = {};  // a trailer may come in two parts
};

}  // namespace ostrivan::core
