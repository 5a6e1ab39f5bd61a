// The container's exact bytes, read back with plain OpenSSL and zlib, so that any other
// correct implementation of the format reads what we write.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <regex>

#include "container_support.h"
#include "core/ops/encrypt.h"
#include "core_support.h"
#include "process_support.h"

namespace ostrivan::testing {
namespace {

const std::regex TIMESTAMP(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?)");
const std::string GZIP_HEADER("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);

/// Encrypts a new file `name` holding `data` in `dir` and returns the container's bytes.
std::string container_of(const TempDir& dir, const std::string& name, const std::string& data,
                         bool compress = false) {
    write_file(dir / name, data);
    RecordingContext rc("correct horse", {compress, false});
    EXPECT_TRUE(encrypt_path(rc.context, dir / name));
    EXPECT_TRUE(rc.reports.empty());
    return read_file(dir / (name + ".enc"));
}

/// The timestamp member of a record, which must stand between the fixed texts around it.
std::string timestamp_between(const std::string& metadata, const std::string& before,
                              const std::string& after) {
    EXPECT_EQ(metadata.substr(0, before.size()), before);
    EXPECT_GE(metadata.size(), before.size() + after.size());
    if (metadata.size() < before.size() + after.size()) return {};
    EXPECT_EQ(metadata.substr(metadata.size() - after.size()), after);
    return metadata.substr(before.size(), metadata.size() - before.size() - after.size());
}

struct NameCase {
    const char* label;
    std::string name;     // the input's file name, UTF-8 bytes
    std::string literal;  // how the record must spell it
};

TEST(Container, MetadataRecordIsOneLineOfAsciiJsonInFixedOrder) {
    const std::vector<NameCase> cases = {
        {"plain", "plain ~.txt", R"("plain ~.txt")"},
        {"latin and euro", "caf\xc3\xa9 \xe2\x82\xac.txt", R"("caf\u00e9 \u20ac.txt")"},
        {"above U+FFFF", "\xf0\x9f\x98\x80.txt", R"("\ud83d\ude00.txt")"},
        {"range edges", "\xc2\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf", R"("\u0080\uffff\udbff\udfff")"},
        {"quote and backslash", "q\"b\\s.txt", R"("q\"b\\s.txt")"},
        {"short escapes", "\b\f\n\r\t.txt", R"("\b\f\n\r\t.txt")"},
        {"other controls", "\x01\x1f\x7f.txt", R"("\u0001\u001f\u007f.txt")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string bytes = container_of(dir, c.name, "");
        ASSERT_GE(bytes.size(), 88u);
        const ContainerParts parts = split_container(bytes);
        EXPECT_EQ(parts.magic, "OSV1");
        EXPECT_EQ(bytes.size(), 8 + parts.metadata.size() + 16 + 16 + 16 + 32);

        const std::string ts = timestamp_between(
            parts.metadata, R"({"version": "2.0.0", "compressed": false, "timestamp": ")",
            R"(", "original_name": )" + c.literal + "}");
        EXPECT_TRUE(std::regex_match(ts, TIMESTAMP)) << ts;
        EXPECT_EQ(ts.find(".000000"), std::string::npos);
        for (unsigned char ch : parts.metadata) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7e) << int(ch);
        EXPECT_EQ(nlohmann::json::parse(parts.metadata).at("original_name"), c.name);
    }
}

TEST(Container, TimestampIsLocalTime) {
    // A zone far from UTC, so a timestamp taken in UTC would be hours off.
    TimeZoneGuard zone("XYZ-5:30");
    TempDir dir;
    const std::time_t before = std::time(nullptr);
    const ContainerParts parts = split_container(container_of(dir, "t.txt", "x"));
    const std::time_t after = std::time(nullptr);

    const std::string ts = nlohmann::json::parse(parts.metadata).at("timestamp");
    std::tm local{};
    ASSERT_EQ(std::sscanf(ts.c_str(), "%d-%d-%dT%d:%d:%d", &local.tm_year, &local.tm_mon,
                          &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec),
              6)
        << ts;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    const std::time_t stamped = std::mktime(&local);
    EXPECT_GE(stamped, before) << ts;
    EXPECT_LE(stamped, after) << ts;
}

TEST(Container, LengthFieldIsBigEndian) {
    TempDir dir;
    // A long name makes the record longer than 255 bytes, so two length bytes are used.
    const std::string bytes = container_of(dir, std::string(240, 'n'), "");
    ASSERT_GT(bytes.size(), 88u + 255u);
    const auto length = static_cast<std::uint32_t>(bytes.size() - 88);  // empty input
    EXPECT_EQ(bytes.substr(4, 4), be32(length));
    EXPECT_EQ(bytes[8], '{');
    EXPECT_EQ(bytes[8 + length - 1], '}');
}

struct PayloadCase {
    std::size_t size;
    bool compress;
    std::size_t ciphertext_size;  // 0 when it depends on the compressor
};

TEST(Container, PayloadIsStandardAesCbcWithPkcs7UnderHmacTag) {
    const PayloadCase cases[] = {
        {0, false, 16}, {0, true, 32}, {100000, false, 100016}, {100000, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes, compress " << c.compress);
        TempDir dir;
        const std::string data = pattern_bytes(c.size);
        const std::string bytes = container_of(dir, "in.bin", data, c.compress);
        ASSERT_GE(bytes.size(), 88u);
        const ContainerParts p = split_container(bytes);
        if (c.ciphertext_size) {
            EXPECT_EQ(p.ciphertext.size(), c.ciphertext_size);
        }
        EXPECT_EQ(nlohmann::json::parse(p.metadata).at("compressed"), c.compress);

        const std::string key = container_key("correct horse", p.salt);
        EXPECT_EQ(p.tag, hmac_sha256(key, p.salt + p.iv + p.ciphertext));
        const auto payload = aes_cbc(false, key, p.iv, p.ciphertext);
        ASSERT_TRUE(payload.has_value());
        // A payload that fills whole blocks still gets a whole block of padding.
        EXPECT_EQ(p.ciphertext.size(), (payload->size() / 16 + 1) * 16);
        if (!c.compress) {
            EXPECT_EQ(*payload, data);
            continue;
        }
        EXPECT_EQ(payload->substr(0, 10), GZIP_HEADER);
        EXPECT_EQ(zlib_gzip(false, *payload), data);
        if (c.size == 0) {
            EXPECT_EQ(payload->size(), 20u);
        }
    }
}

TEST(Container, EveryContainerHasFreshSaltAndIv) {
    TempDir dir;
    const ContainerParts first = split_container(container_of(dir, "same.txt", "same"));
    const ContainerParts second = split_container(container_of(dir, "same.txt", "same"));
    EXPECT_NE(first.salt, second.salt);
    EXPECT_NE(first.iv, second.iv);
    EXPECT_NE(first.salt, first.iv);
}

}  // namespace
}  // namespace ostrivan::testing
