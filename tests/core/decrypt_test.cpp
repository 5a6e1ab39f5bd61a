// The checks of decryption, in their order, each with its message and nothing left on
// disk; and what a container with a valid tag may carry (JSON truth, gzip members).

#include "container_support.h"
#include "decrypt_support.h"

namespace ostrivan::testing {
namespace {

const char* const TOO_SHORT = "File too short - not a valid encrypted file";
const char* const BAD_MAGIC = "Invalid file format - not an Ostrivan file";
const char* const BAD_LENGTH = "Invalid metadata length - file may be corrupted";
const char* const INCOMPLETE = "File corrupted - incomplete data";
const char* const AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";
const char* const BAD_PADDING = "Unpadding failed - file may be corrupted";
const std::string TEN = R"({"x": 123})";  // the shortest record accepted: 10 bytes

std::string record(const std::string& compressed = "false") {
    return R"({"version": "2.0.0", "compressed": )" + compressed +
           R"(, "timestamp": "2024-05-06T07:08:09", "original_name": "out.txt"})";
}

TEST(DecryptChecks, FrameAndMetadataAreJudgedBeforeThePassword) {
    // A wrong password throughout: these checks come before authentication.
    const std::string head = "OSV1" + be32(10);
    const Rejection cases[] = {
        {"empty file", "", TOO_SHORT},
        {"59 bytes", head + pattern_bytes(51), TOO_SHORT},
        {"60 bytes, bad magic", "OSV2" + be32(10) + pattern_bytes(52), BAD_MAGIC},
        {"60 bytes, good magic", head + pattern_bytes(52), INCOMPLETE},
        {"metadata length 9", "OSV1" + be32(9) + pattern_bytes(200), BAD_LENGTH},
        {"metadata length 10001", "OSV1" + be32(10001) + pattern_bytes(20000), BAD_LENGTH},
        {"one byte short of 8 + L + 64", head + TEN + pattern_bytes(63), INCOMPLETE},
        // Where the record is damaged, in the program's words: never the JSON library's,
        // nor the bytes it would quote.
        {"invalid JSON", head + "not json!!" + pattern_bytes(80),
         "Invalid metadata - the record is not valid JSON (at byte 2)"},
        {"invalid UTF-8", head + "{\"a\": \"\xff\"}" + pattern_bytes(80),
         "Invalid metadata - the record is not valid UTF-8"},
        {"a control character in a string", head + "{\"a\": \"\x1b\"}" + pattern_bytes(80),
         "Invalid metadata - the record is not valid JSON (at byte 8)"},
        // The reader must not take a NUL byte for the end of the text.
        {"record, NUL, more", head + std::string("{\"a\":1}\0xy", 10) + pattern_bytes(80),
         "Invalid metadata - NUL byte at offset 7"},
        {"record, spaces, NUL", head + std::string("{\"a\":1}  \0", 10) + pattern_bytes(80),
         "Invalid metadata - NUL byte at offset 9"},
        {"no ciphertext", head + TEN + pattern_bytes(64), "No encrypted data found"},
    };
    for (Rejection c : cases) {
        c.password = "wrong password";
        expect_rejected(c);
    }
}

std::vector<Rejection> tampered_copies(const std::string& good) {
    const std::size_t L = record().size(), N = good.size();
    const std::pair<const char*, std::size_t> spots[] = {
        {"salt first", 8 + L}, {"salt last", 23 + L},        {"IV first", 24 + L},
        {"IV last", 39 + L},   {"ciphertext first", 40 + L}, {"ciphertext last", N - 33},
        {"tag first", N - 32}, {"tag last", N - 1}};
    std::vector<Rejection> out;
    for (const auto& [label, offset] : spots) {
        std::string bad = good;
        bad[offset] = static_cast<char>(bad[offset] ^ 0x01);
        out.push_back({std::string(label) + " byte flipped", bad, AUTH_FAILED});
    }
    return out;
}

TEST(DecryptChecks, ChecksFromTheTagOnwardEachHaveTheirMessage) {
    const Sealer& s = Sealer::get();
    const std::string good = s.container(record(), pattern_bytes(40));
    ASSERT_EQ(restored(good), pattern_bytes(40));
    const std::string gz = gzip("abc");
    auto blocks = [&](const std::string& last) {
        return s.encrypt_blocks(pattern_bytes(32) + last);
    };
    std::vector<Rejection> cases = {
        {"wrong password", good, AUTH_FAILED, false, "correct horse!"},
        {"20-byte ciphertext", s.seal(record(), pattern_bytes(20)), "Decryption failed - ", true},
        {"8-byte ciphertext", s.seal(record(), pattern_bytes(8)), "Decryption failed - ", true},
        {"padding byte 0", s.seal(record(), blocks(pattern_bytes(15) + '\0')), BAD_PADDING},
        {"padding byte 17", s.seal(record(), blocks(pattern_bytes(15) + '\x11')), BAD_PADDING},
        {"padding bytes differ", s.seal(record(), blocks(pattern_bytes(13) + "\x02\x03\x03")),
         BAD_PADDING},
        {"16 not all 16", s.seal(record(), blocks(std::string(15, '\x0f') + '\x10')), BAD_PADDING},
    };
    const std::pair<const char*, std::string> bad_gzip[] = {
        {"plain text", "plain text, not gzip"},
        {"garbage after member", gz + "xyz"},
        {"garbage after zeros", gz + std::string(3, '\0') + "x"},
        {"truncated member", gz.substr(0, gz.size() - 4)},
        {"wrong CRC",
         gz.substr(0, gz.size() - 8) + std::string(4, '\0') + gz.substr(gz.size() - 4)},
        {"wrong length", gz.substr(0, gz.size() - 4) + std::string("\x09\0\0\0", 4)},
        {"bad header", "\x1f\x8c" + gz.substr(2)},
    };
    for (const auto& [label, payload] : bad_gzip) {
        cases.push_back({std::string("gzip: ") + label, s.container(record("true"), payload),
                         "Decompression failed - ", true});
    }
    for (const char* shape : {"[1, 2, 3, 4]", "1234567890", "\"a string\"", "null      "}) {
        cases.push_back({std::string("metadata ") + shape, s.container(shape, "data"), "", true});
    }
    for (const auto& c : tampered_copies(good)) cases.push_back(c);
    for (const auto& c : cases) expect_rejected(c);
}

TEST(DecryptChecks, CompressedMemberFollowsJsonTruth) {
    const std::string gz = gzip("hello");
    const std::pair<const char*, bool> values[] = {
        {"true", true},  {"false", false},    {"1", true},          {"-1", true},
        {"0", false},    {"0.0", false},      {"0.5", true},        {"\"\"", false},
        {"\"x\"", true}, {"\"false\"", true}, {"[]", false},        {"[1]", true},
        {"[0]", true},   {"{}", false},       {"{\"a\": 1}", true}, {"null", false}};
    for (const auto& [value, truthy] : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(restored(Sealer::get().container(record(value), gz)), truthy ? "hello" : gz);
    }
    SCOPED_TRACE("absent");
    EXPECT_EQ(restored(Sealer::get().container(R"({"original_name": "out.txt"})", gz)), gz);
}

TEST(DecryptChecks, GzipMembersInARowAreJoinedAndZeroBytesSkipped) {
    const std::pair<const char*, std::string> payloads[] = {
        {"two members", gzip("ab") + gzip("cd")},
        {"zeros after a member", gzip("ab") + std::string(5, '\0')},
        {"zeros between members", gzip("ab") + std::string(2, '\0') + gzip("cd")},
        {"one empty member", gzip("")},
    };
    const char* const expected[] = {"abcd", "ab", "abcd", ""};
    for (std::size_t i = 0; i < std::size(payloads); ++i) {
        SCOPED_TRACE(payloads[i].first);
        EXPECT_EQ(restored(Sealer::get().container(record("true"), payloads[i].second)),
                  expected[i]);
    }
}

TEST(DecryptChecks, MetadataLengthsTenAndTenThousandAreAccepted) {
    std::string longest = R"({"original_name": "out.txt", "pad": ")";
    longest += std::string(10000 - longest.size() - 2, 'p') + "\"}";
    ASSERT_EQ(longest.size(), 10000u);
    for (const std::string& metadata : {TEN, longest}) {
        SCOPED_TRACE(metadata.size());
        EXPECT_EQ(restored(Sealer::get().container(metadata, "edge")), "edge");
    }
}

TEST(DecryptChecks, CompressedContainerChangedAfterItsTagWasVerifiedIsRejected) {
    // Where outputs have a name from the start, a payload is read twice: the tag first,
    // then the data, each chunk checked against the fingerprint kept in the first read.
    TempDir dir;
    const std::string payload = gzip(pattern_bytes(5000));
    const std::string container = Sealer::get().container(record("true"), payload);
    write_file(dir / "case.enc", container);
    RecordingContext rc;
    rc.context.seams.unnamed_outputs = false;
    bool changed = false;
    // The first progress fraction (within the first half: the tag check's read) is the
    // moment to alter a ciphertext byte the tag check has already read.
    rc.context.fraction = [&](double fraction) {
        if (changed || fraction > 0.5) return;
        std::string altered = container;
        altered[40 + record("true").size()] ^= 0x01;
        write_file(dir / "case.enc", altered);
        changed = true;
    };
    EXPECT_FALSE(decrypt_path(rc.context, dir / "case.enc"));
    ASSERT_TRUE(changed) << "no progress fraction during the tag check";
    EXPECT_EQ(rc.reports,
              (std::vector<std::pair<int, std::string>>{
                  {0, "Error decrypting case.enc: case.enc was changed while it was read"}}));
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"case.enc"});
}

}  // namespace
}  // namespace ostrivan::testing
