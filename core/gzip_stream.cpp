/*
 * Wraps zlib's deflate and inflate as push streams: callers feed spans of any length, and output
 * reaches the sink in pieces of at most OUT_CHUNK bytes, from one buffer each object reuses. The
 * sink must therefore use or copy a piece before it returns. Call update as often as needed, then
 * finish, since zlib may hold output back until then. Decompressed bytes are handed on before
 * their member's checksum is verified, so a later CoreError can follow output already delivered.
 */
#include "core/gzip_stream.h"

#include <climits>
#include <string>

#include "core/error.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t OUT_CHUNK = 256 * 1024;
constexpr int GZIP_WINDOW = 15 + 16;  // 32 KiB window, gzip wrapper

[[noreturn]] void zlib_fail(const z_stream& stream, const char* fallback) {
    throw CoreError(stream.msg ? stream.msg : fallback);
}

}  // namespace

GzipCompressor::GzipCompressor(ByteSink sink) : sink_(std::move(sink)), out_(OUT_CHUNK) {
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        zlib_fail(stream_, "cannot start compression");
    }
    header_.os = 255;  // unknown; zlib itself writes extra flags 2 for level 9
    header_.time = 0;
    // zlib keeps this pointer and reads header_ when deflate writes the header, so header_ must
    // stay in place. A throwing constructor runs no destructor, hence the deflateEnd below.
    if (deflateSetHeader(&stream_, &header_) != Z_OK) {
        deflateEnd(&stream_);
        zlib_fail(stream_, "cannot set gzip header");
    }
}

GzipCompressor::~GzipCompressor() {
    deflateEnd(&stream_);
}

void GzipCompressor::update(std::span<const std::uint8_t> in) {
    while (!in.empty()) {
        // avail_in is a 32-bit count: a span of 5 GiB goes in as 4294967295 bytes, then
        // 1073741825.
        std::size_t n = in.size() > UINT_MAX ? UINT_MAX : in.size();
        stream_.next_in = const_cast<Bytef*>(in.data());
        stream_.avail_in = static_cast<uInt>(n);
        pump(Z_NO_FLUSH);
        in = in.subspan(n);
    }
}

void GzipCompressor::finish() {
    pump(Z_FINISH);
}

void GzipCompressor::pump(int flush) {
    auto& out = out_;
    int rc;
    // A full buffer may mean more output is waiting, so deflate runs again. If nothing was, it
    // returns Z_BUF_ERROR with no output, which is harmless.
    do {
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&stream_, flush);
        if (rc == Z_STREAM_ERROR) zlib_fail(stream_, "compression failed");
        std::size_t produced = out.size() - stream_.avail_out;
        if (produced > 0) sink_({out.data(), produced});
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

GzipDecompressor::GzipDecompressor(ByteSink sink) : sink_(std::move(sink)), out_(OUT_CHUNK) {
    if (inflateInit2(&stream_, GZIP_WINDOW) != Z_OK) {
        zlib_fail(stream_, "cannot start decompression");
    }
}

GzipDecompressor::~GzipDecompressor() {
    inflateEnd(&stream_);
}

void GzipDecompressor::update(std::span<const std::uint8_t> in) {
    auto& out = out_;
    while (!in.empty()) {
        if (!in_member_) {
            // Between members only zero bytes may stand; anything else starts a member.
            if (in.front() == 0 && after_member_) {
                in = in.subspan(1);
                continue;
            }
            // Clears the state and checksum of the previous member; before the first one it
            // changes nothing.
            if (inflateReset(&stream_) != Z_OK) zlib_fail(stream_, "decompression failed");
            in_member_ = true;
        }
        std::size_t n = in.size() > UINT_MAX ? UINT_MAX : in.size();
        stream_.next_in = const_cast<Bytef*>(in.data());
        stream_.avail_in = static_cast<uInt>(n);
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        // Inflate stops early when the buffer fills or the member ends. With 100 bytes given and
        // avail_in left at 30, 70 are dropped and the rest goes round again.
        int rc = inflate(&stream_, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            zlib_fail(stream_, "invalid compressed data");
        }
        std::size_t produced = out.size() - stream_.avail_out;
        if (produced > 0) sink_({out.data(), produced});
        in = in.subspan(n - stream_.avail_in);
        if (rc == Z_STREAM_END) {
            in_member_ = false;
            after_member_ = true;
        }
    }
}

void GzipDecompressor::finish() {
    // Output that inflate still holds back is drained by feeding nothing more.
    auto& out = out_;
    // Skipped for empty input and after a complete member.
    while (in_member_) {
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        int rc = inflate(&stream_, Z_NO_FLUSH);
        std::size_t produced = out.size() - stream_.avail_out;
        if (produced > 0) sink_({out.data(), produced});
        if (rc == Z_STREAM_END) {
            in_member_ = false;
            after_member_ = true;
        } else if (produced == 0) {
            // No output and no end marker means no further progress: either the data is corrupt or
            // it was cut short.
            if (rc != Z_OK && rc != Z_BUF_ERROR) zlib_fail(stream_, "invalid compressed data");
            throw CoreError("Compressed file ended before the end-of-stream marker was reached");
        }
    }
}

}  // namespace ostrivan::core
