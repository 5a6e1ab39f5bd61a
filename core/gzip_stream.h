#pragma once
// Streaming gzip (RFC 1952) in both directions, with bounded buffers.

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ostrivan::core {

/// Receives output produced by a stream, one buffer at a time.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

/// Compresses into a single gzip member at level 9 whose 10-byte header is fixed:
/// 1F 8B, method 8, no flags, modification time 0, extra flags 2, OS 255.
class GzipCompressor {
  public:
    explicit GzipCompressor(ByteSink sink);
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    void update(std::span<const std::uint8_t> in);
    /// Flushes the rest of the stream and its trailer (CRC-32, length).
    void finish();

  private:
    void pump(int flush);
    z_stream stream_{};
    gz_header header_{};
    ByteSink sink_;
    std::vector<std::uint8_t> out_;
};

/// Decompresses gzip data: several members in a row are joined, zero bytes after a
/// member are skipped, anything else (zero bytes before the first member included) is
/// an error. Empty input decompresses to
/// nothing. Errors throw CoreError with zlib's reason (or ours) as text.
class GzipDecompressor {
  public:
    explicit GzipDecompressor(ByteSink sink);
    ~GzipDecompressor();
    GzipDecompressor(const GzipDecompressor&) = delete;
    GzipDecompressor& operator=(const GzipDecompressor&) = delete;

    void update(std::span<const std::uint8_t> in);
    /// Throws when the data ended inside a member.
    void finish();

  private:
    z_stream stream_{};
    bool in_member_ = false;
    bool after_member_ = false;  // zero bytes are skipped only after a member
    ByteSink sink_;
    std::vector<std::uint8_t> out_;
};

}  // namespace ostrivan::core
