#include "core/gzip/gzip_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/gzip/wiped_memory.h"

namespace ostrivan::core {
namespace {

constexpr int GZIP_WINDOW = 15 + 16;  // 32 KiB window, gzip wrapper

[[noreturn]] void zlib_fail(const z_stream& stream, const char* fallback) {
    throw CoreError(ErrorKind::library, {}, stream.msg ? stream.msg : fallback);
}

std::uint32_t little_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

GzipInflater::GzipInflater(Trailers trailers) : trailers_(trailers) {
    // zlib's memory for inflating holds the last 32 KiB of the output (its window).
    use_wiped_memory(stream_);
    if (inflateInit2(&stream_, GZIP_WINDOW) != Z_OK) {
        zlib_fail(stream_, "cannot start decompression");
    }
}

GzipInflater::~GzipInflater() {
    inflateEnd(&stream_);
}

GzipInflater::Step GzipInflater::inflate(std::span<const std::uint8_t> in,
                                         std::span<std::uint8_t> out) {
    Step step;
    if (!in_member_) {
        // Between members only zero bytes may stand; anything else starts a member.
        if (after_member_) {
            while (step.read < in.size() && in[step.read] == 0) ++step.read;
            in = in.subspan(step.read);
        }
        if (in.empty()) return step;
        start_member();
    }
    const int rc = run(in, out, step);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        zlib_fail(stream_, "invalid compressed data");
    }
    return step;
}

GzipInflater::Step GzipInflater::finish(std::span<std::uint8_t> out) {
    Step step;
    if (!in_member_) return step;
    const int rc = run({}, out, step);
    if (rc != Z_STREAM_END && step.written == 0) {
        if (rc != Z_OK && rc != Z_BUF_ERROR) zlib_fail(stream_, "invalid compressed data");
        throw CoreError(ErrorKind::library, {}, msg::STREAM_ENDED_EARLY);
    }
    return step;
}

void GzipInflater::start_member() {
    if (inflateReset(&stream_) != Z_OK) zlib_fail(stream_, "decompression failed");
    if (trailers_ == Trailers::reported) {
        // The header, up to the first block, is inflated with zlib's checks on (its
        // CRC-16 is one); they go off once it is read, for the data and the trailer.
        header_ = {};
        if (inflateValidate(&stream_, 1) != Z_OK || inflateGetHeader(&stream_, &header_) != Z_OK) {
            zlib_fail(stream_, "decompression failed");
        }
    }
    in_member_ = true;
}

int GzipInflater::run(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Step& step) {
    const std::size_t n = std::min<std::size_t>(in.size(), UINT_MAX);
    const std::size_t room = std::min<std::size_t>(out.size(), UINT_MAX);
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = static_cast<uInt>(n);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(room);
    const bool in_header = trailers_ == Trailers::reported && header_.done == 0;
    const int rc = ::inflate(&stream_, in_header ? Z_BLOCK : Z_NO_FLUSH);
    if (in_header && header_.done != 0 && inflateValidate(&stream_, 0) != Z_OK) {
        zlib_fail(stream_, "decompression failed");
    }
    const std::size_t read = n - stream_.avail_in;
    step.read += read;
    step.written = room - stream_.avail_out;
    // The trailer is the last 8 bytes read before the member's end.
    if (const std::size_t keep = std::min(read, TRAILER); keep > 0) {
        std::memmove(last_read_, last_read_ + keep, TRAILER - keep);
        std::memcpy(last_read_ + TRAILER - keep, in.data() + read - keep, keep);
    }
    if (rc == Z_STREAM_END) {
        in_member_ = false;
        after_member_ = true;
        step.member_end = GzipTrailer{little_endian(last_read_), little_endian(last_read_ + 4)};
    }
    return rc;
}

}  // namespace ostrivan::core
