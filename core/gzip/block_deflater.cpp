#include "core/gzip/block_deflater.h"

#include <algorithm>

#include "core/base/error.h"

namespace ostrivan::core {

BlockDeflater::BlockDeflater(std::size_t first_room) : first_room_(first_room) {
    use_wiped_memory(z_);
    if (deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw CoreError(ErrorKind::library, {}, "cannot start compression");
    }
}

BlockDeflater::~BlockDeflater() {
    deflateEnd(&z_);
}

void BlockDeflater::compress(std::span<const std::uint8_t> dictionary,
                             std::span<const std::uint8_t> in, bool last, WipedBytes& out) {
    if (deflateReset(&z_) != Z_OK ||
        (!dictionary.empty() &&
         deflateSetDictionary(&z_, dictionary.data(), static_cast<uInt>(dictionary.size())) !=
             Z_OK)) {
        throw CoreError(ErrorKind::library, {}, "compression failed");
    }
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    // The bound is not a promise for every flush (a sync flush of incompressible input
    // can pass it by a few bytes): deflate is done only when it leaves room unused.
    out.resize(first_room_ != 0 ? first_room_
                                : deflateBound(&z_, static_cast<uLong>(in.size())) + 16);
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    int rc = Z_OK;
    for (;;) {
        rc = deflate(&z_, flush);
        if (rc != Z_OK || z_.avail_out != 0) break;
        // More room, and more than six bytes of it, so that a sync flush is not repeated.
        const std::size_t used = out.size();
        out.resize(used + std::max<std::size_t>(used / 2, 4096));
        z_.next_out = out.data() + used;
        z_.avail_out = static_cast<uInt>(out.size() - used);
    }
    if (rc != (last ? Z_STREAM_END : Z_OK) || z_.avail_in != 0) {
        throw CoreError(ErrorKind::library, {}, z_.msg ? z_.msg : "compression failed");
    }
    out.resize(out.size() - z_.avail_out);
}

}  // namespace ostrivan::core
