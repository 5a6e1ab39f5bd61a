#include "tools/gzip_streams.h"

#include <climits>
#include <utility>

#include "core/base/error.h"

namespace ostrivan::tools {
namespace {

constexpr std::size_t OUT_CHUNK = 256 * 1024;
constexpr int GZIP_WINDOW = 15 + 16;  // 32 KiB window, gzip wrapper

[[noreturn]] void zlib_fail(const z_stream& stream, const char* fallback) {
    throw core::CoreError(core::ErrorKind::library, {}, stream.msg ? stream.msg : fallback);
}

}  // namespace

GzipCompressor::GzipCompressor(ByteSink sink) : sink_(std::move(sink)), out_(OUT_CHUNK) {
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        zlib_fail(stream_, "cannot start compression");
    }
    header_.os = 255;  // unknown; zlib itself writes extra flags 2 for level 9
    header_.time = 0;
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
    do {
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&stream_, flush);
        if (rc == Z_STREAM_ERROR) zlib_fail(stream_, "compression failed");
        std::size_t produced = out.size() - stream_.avail_out;
        if (produced > 0) sink_({out.data(), produced});
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

GzipDecompressor::GzipDecompressor(ByteSink sink) : sink_(std::move(sink)), out_(OUT_CHUNK) {}

void GzipDecompressor::update(std::span<const std::uint8_t> in) {
    while (!in.empty()) {
        const core::GzipInflater::Step step = inflater_.inflate(in, out_);
        if (step.written > 0) sink_({out_.data(), step.written});
        in = in.subspan(step.read);
    }
}

void GzipDecompressor::finish() {
    for (;;) {
        const core::GzipInflater::Step step = inflater_.finish(out_);
        if (step.written == 0) return;
        sink_({out_.data(), step.written});
    }
}

}  // namespace ostrivan::tools
