// Decryption of compressed containers across the pass's chunks: each gzip member's
// CRC-32 and length are checked wherever the member's output and trailer fall (across
// a chunk boundary, inside a chunk that inflates past its buffer), the first failure
// in stream order is the one reported, and the restored bytes are exact.

#include "container_support.h"
#include "core/gzip/gzip_stream.h"
#include "decrypt_support.h"

namespace ostrivan::testing {
namespace {

constexpr std::size_t CHUNK = 256 * 1024;  // what the pass reads at a time
constexpr std::size_t MIB = 1 << 20;
const std::string RECORD = R"({"compressed": true, "original_name": "out.txt"})";
const std::string DATA_CHECK = "Decompression failed - incorrect data check";
const std::string LENGTH_CHECK = "Decompression failed - incorrect length check";
const std::string BAD_PADDING = "Unpadding failed - file may be corrupted";

std::string sealed(const std::string& payload) {
    return Sealer::get().container(RECORD, payload);
}

/// A member from gzip() with its trailer's CRC (or length) off by one bit.
std::string bad_crc(std::string gz) {
    gz[gz.size() - 8] ^= 1;
    return gz;
}
std::string bad_length(std::string gz) {
    gz[gz.size() - 4] ^= 1;
    return gz;
}

/// A member from gzip() given a file name in its header that makes it `size` bytes
/// long, so that its trailer ends exactly there.
std::string sized(std::string gz, std::size_t size) {
    gz[3] = static_cast<char>(gz[3] | 0x08);
    gz.insert(10, std::string(size - gz.size() - 1, 'n') + '\0');
    return gz;
}

/// Members of `count` distinct runs of `size` bytes of one letter each: each compresses
/// a thousandfold, so a chunk inflates far past its buffer and members end inside.
std::pair<std::string, std::string> runs(int count, std::size_t size) {
    std::string payload, plain;
    for (int i = 0; i < count; ++i) {
        const std::string run(size, static_cast<char>('a' + i));
        payload += gzip(run);
        plain += run;
    }
    return {payload, plain};
}

TEST(GzipInflater, ReportsEachTrailerAsStoredWhateverPiecesTheInputComesIn) {
    const std::string a = "first member", b = pattern_bytes(3000, 5);
    const std::string gz = bad_crc(gzip(a)) + std::string(3, '\0') + bad_length(gzip(b));
    auto crc = [](const std::string& s) {
        return static_cast<std::uint32_t>(
            crc32(0, bytes_of(s).data(), static_cast<uInt>(s.size())));
    };
    using Ends = std::vector<std::pair<std::size_t, std::pair<std::uint32_t, std::uint32_t>>>;
    const Ends expected = {{a.size(), {crc(a) ^ 1, 12}}, {a.size() + b.size(), {crc(b), 3000 ^ 1}}};
    for (std::size_t piece : {1, 5, 4096}) {
        SCOPED_TRACE(piece);
        core::GzipInflater inflater(core::GzipInflater::Trailers::reported);
        std::uint8_t room[7];
        std::string out;
        Ends ends;
        auto take = [&](const core::GzipInflater::Step& step) {
            out.append(reinterpret_cast<const char*>(room), step.written);
            if (step.member_end) {
                ends.push_back({out.size(), {step.member_end->crc, step.member_end->size}});
            }
        };
        for (std::size_t at = 0; at < gz.size(); at += piece) {
            auto in = bytes_of(gz).subspan(at, std::min(piece, gz.size() - at));
            while (!in.empty()) {
                const auto step = inflater.inflate(in, room);
                in = in.subspan(step.read);
                take(step);
            }
        }
        for (bool more = true; more;) {
            const auto step = inflater.finish(room);
            take(step);
            more = step.written > 0;
        }
        EXPECT_TRUE(out == a + b);
        EXPECT_EQ(ends, expected);
    }
}

TEST(CompressedPass, ATrailerAcrossAChunkBoundaryIsReadWhole) {
    // The pass feeds the inflater each chunk but its last block (held back for the
    // padding check), then that block: trailers ending at, across and after the first
    // of those seams (CHUNK - 16) and the chunk boundary itself.
    const std::string a = pattern_bytes(200000, 1), b = pattern_bytes(5000, 2);
    const std::string gz_a = gzip(a), gz_b = gzip(b);
    for (std::size_t end : {CHUNK - 16, CHUNK - 12, CHUNK, CHUNK + 3, CHUNK + 8}) {
        SCOPED_TRACE(end);
        const std::string first = sized(gz_a, end);
        ASSERT_EQ(first.size(), end);
        EXPECT_TRUE(restored(sealed(first + gz_b)) == a + b);
        EXPECT_TRUE(restored(sealed(first)) == a);
        expect_rejected(
            {"wrong CRC, another member after", sealed(bad_crc(first) + gz_b), DATA_CHECK});
        expect_rejected({"wrong length, last member", sealed(bad_length(first)), LENGTH_CHECK});
    }
}

TEST(CompressedPass, MembersEndingInsideChunksAreJoinedExactly) {
    std::string many, many_plain;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::string part = pattern_bytes(100003, i);
        many += gzip(part);
        many_plain += part;
    }
    std::string tiny, tiny_plain;
    for (int i = 0; i < 3000; ++i) {
        const std::string part = std::to_string(i) + ",";
        tiny += gzip(part);
        tiny_plain += part;
    }
    const auto [zeros, zeros_plain] = runs(1, 6 * MIB);
    const auto [letters, letters_plain] = runs(4, 3 * MIB / 2);
    const std::string noise = pattern_bytes(600000, 9);
    const std::pair<const char*, std::pair<std::string, std::string>> cases[] = {
        {"eight members across four chunks", {many, many_plain}},
        {"3000 small members in one chunk", {tiny, tiny_plain}},
        {"one chunk inflating to 6 MiB", {zeros, zeros_plain}},
        {"members ending inside an overflowing chunk", {letters, letters_plain}},
        {"an overflowing chunk, then chunks that do not compress",
         {letters + gzip(noise), letters_plain + noise}},
    };
    for (const auto& [label, c] : cases) {
        SCOPED_TRACE(label);
        const auto got = restored(sealed(c.first));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), c.second.size());
        EXPECT_TRUE(*got == c.second);
    }
}

TEST(CompressedPass, TheFirstFailureInStreamOrderIsReported) {
    const std::string a = pattern_bytes(100000, 3), b = pattern_bytes(100000, 4);
    const std::string gz_a = gzip(a), gz_b = gzip(b);
    const auto [letters, letters_plain] = runs(4, 3 * MIB / 2);
    const std::string letter_member = gzip(std::string(3 * MIB / 2, 'x'));
    // A header that asks for its own CRC-16, which is wrong.
    std::string header_crc = gz_a;
    header_crc[3] = static_cast<char>(header_crc[3] | 0x02);
    header_crc.insert(10, "\0\0", 2);
    // Whole blocks whose last byte is no padding.
    const std::string unpadded = bad_crc(gz_a) + std::string(32 - gz_a.size() % 16, '\0');
    const Rejection cases[] = {
        {"wrong CRC", sealed(bad_crc(gz_a)), DATA_CHECK},
        {"wrong length", sealed(bad_length(gz_a)), LENGTH_CHECK},
        {"CRC and length both wrong", sealed(bad_length(bad_crc(gz_a))), DATA_CHECK},
        {"second of three members with a wrong CRC", sealed(gz_a + bad_crc(gz_b) + gz_a),
         DATA_CHECK},
        {"wrong CRC, then garbage", sealed(bad_crc(gz_a) + "xyz"), DATA_CHECK},
        {"wrong CRC, then a truncated member",
         sealed(bad_crc(gz_a) + gz_b.substr(0, gz_b.size() / 2)), DATA_CHECK},
        {"wrong length, then a wrong CRC", sealed(bad_length(gz_a) + bad_crc(gz_b)), LENGTH_CHECK},
        {"good member, then garbage", sealed(gz_a + "xyz"),
         "Decompression failed - incorrect header check"},
        {"wrong header CRC", sealed(header_crc), "Decompression failed - header crc mismatch"},
        {"wrong CRC inside an overflowing chunk", sealed(letters + bad_crc(letter_member) + gz_a),
         DATA_CHECK},
        {"wrong length after an overflowing chunk", sealed(letters + bad_length(gz_a)),
         LENGTH_CHECK},
        {"wrong CRC and bad padding",
         Sealer::get().seal(RECORD, Sealer::get().encrypt_blocks(unpadded)), BAD_PADDING},
    };
    for (const auto& c : cases) expect_rejected(c);
}

}  // namespace
}  // namespace ostrivan::testing
