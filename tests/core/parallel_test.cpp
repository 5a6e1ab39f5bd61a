// The within-file threads: the chunk pipeline and the block-parallel gzip compressor.

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/gzip_stream.h"
#include "core/parallel_gzip.h"
#include "core/pipeline.h"
#include "support.h"

namespace ostrivan::core {
namespace {

using ostrivan::testing::pattern_bytes;

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text_like(std::size_t size) {
    static const char* const words[] = {"alpha",   "bravo", "charlie", "delta", "echo",
                                        "foxtrot", "golf",  "hotel",   "india", "juliet"};
    std::string text;
    for (std::uint32_t x = 7; text.size() < size;) {
        x = x * 1664525u + 1013904223u;
        text += words[(x >> 16) % 10];
        text += (x >> 8) % 13 == 0 ? '\n' : ' ';
    }
    text.resize(size);
    return text;
}

std::string parallel_gzip(const std::string& input, unsigned threads) {
    std::string out;
    ParallelGzipCompressor gzip(
        [&](std::span<const std::uint8_t> z) { out.append(z.begin(), z.end()); }, threads);
    // Feed in odd pieces so that blocks straddle the calls.
    for (std::size_t pos = 0; pos < input.size(); pos += 100003) {
        gzip.update(bytes(input.substr(pos, 100003)));
    }
    gzip.finish();
    return out;
}

std::string gunzip(const std::string& z) {
    std::string out;
    GzipDecompressor gzip([&](std::span<const std::uint8_t> p) { out.append(p.begin(), p.end()); });
    gzip.update(bytes(z));
    gzip.finish();
    return out;
}

std::size_t zlib_level9_size(const std::string& input) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(input.data()),
              static_cast<uLong>(input.size()), 9);
    return size + 18 - 6;  // gzip wrapper instead of zlib's
}

TEST(ParallelGzip, OneValidMemberWithTheFixedHeaderForEveryBlockBoundary) {
    const std::size_t block = 128 * 1024;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block, 5 * block + 77}) {
        for (unsigned threads : {1u, 2u, 4u}) {
            const std::string input = text_like(size);
            const std::string z = parallel_gzip(input, threads);
            ASSERT_GE(z.size(), 18u);
            EXPECT_EQ(z.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10));
            EXPECT_EQ(gunzip(z), input) << size << " bytes, " << threads << " threads";
            // One member: a single decoder stream must end exactly at the end.
            z_stream s{};
            inflateInit2(&s, 31);
            std::vector<Bytef> out(input.size() + 1);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
            s.avail_in = static_cast<uInt>(z.size());
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
            EXPECT_EQ(s.avail_in, 0u);
            inflateEnd(&s);
        }
    }
    EXPECT_EQ(parallel_gzip("", 2).size(), 20u);
}

TEST(ParallelGzip, CompressesWithinOnePercentOfOneDeflateStream) {
    const std::string input = text_like(4 << 20);
    const double ours = static_cast<double>(parallel_gzip(input, 2).size());
    EXPECT_LE(ours, 1.01 * static_cast<double>(zlib_level9_size(input)));
    const std::string noise = pattern_bytes(1 << 20);
    EXPECT_EQ(gunzip(parallel_gzip(noise, 2)), noise);
}

TEST(ChunkPipeline, ConsumesEveryChunkInOrderWithFewBuffers) {
    std::vector<std::uint8_t> seen;
    {
        ChunkPipeline pipeline(2, 4, [&](const Chunk& c) {
            seen.insert(seen.end(), c.data.begin(), c.data.begin() + static_cast<long>(c.size));
        });
        for (std::uint8_t i = 0; i < 200; ++i) {
            Chunk& chunk = pipeline.acquire();
            chunk.data[0] = i;
            chunk.size = 1;
            pipeline.submit(chunk);
        }
        pipeline.finish();
    }
    ASSERT_EQ(seen.size(), 200u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
}

TEST(ChunkPipeline, AFailureOfTheConsumerReachesTheProducer) {
    ChunkPipeline pipeline(2, 1, [](const Chunk&) { throw CoreError("No space left on device"); });
    Chunk& first = pipeline.acquire();
    pipeline.submit(first);
    try {
        for (int i = 0; i < 10; ++i) pipeline.submit(pipeline.acquire());
        pipeline.finish();
        FAIL() << "the consumer's failure was lost";
    } catch (const CoreError& e) {
        EXPECT_STREQ(e.what(), "No space left on device");
    }
}

}  // namespace
}  // namespace ostrivan::core
