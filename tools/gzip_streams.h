#pragma once
// Whole gzip streams through a sink, for the tools and the tests that make or read
// reference data: one member at level 9 with a fixed header, and decompression with
// zlib's own checks. The program itself inflates with GzipInflater and deflates in
// parallel blocks; it does not contain these.

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/gzip/gzip_stream.h"

namespace ostrivan::tools {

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

/// Decompresses gzip data as core::GzipInflater does, with zlib's checks, into a sink.
/// Empty input decompresses to nothing.
class GzipDecompressor {
  public:
    explicit GzipDecompressor(ByteSink sink);

    void update(std::span<const std::uint8_t> in);
    /// Throws when the data ended inside a member.
    void finish();

  private:
    core::GzipInflater inflater_;
    ByteSink sink_;
    std::vector<std::uint8_t> out_;
};

}  // namespace ostrivan::tools
