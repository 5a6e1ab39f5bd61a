// Verification: every check of decryption, with decryption's messages under "Error
// verifying", reading the container once and writing nothing at all.

#include <filesystem>
#include <functional>
#include <string>

#include "container_support.h"
#include "core/ops/decrypt.h"
#include "core/ops/verify.h"
#include "core_support.h"
#include "vectors_support.h"

namespace ostrivan::testing {
namespace {

constexpr std::size_t MIB = 1 << 20;

struct Outcome {
    bool ok = false;
    Reports reports;
    std::uint64_t read = 0;  // bytes read meanwhile
};

/// Verifies `name` (a copy of `container`) alone in a fresh folder, and checks that
/// nothing was written there: no file opened for writing while it ran, the folder and
/// the container as they were.
Outcome verified(const std::string& name, const std::string& container,
                 const std::string& password) {
    TempDir dir;
    write_file(dir / name, container);
    RecordingContext rc(password);
    bool written = false;
    rc.context.fraction = [&](double) { written = written || any_open_for_writing_in(dir.path()); };
    const std::uint64_t before = bytes_read();
    const bool ok = verify_path(rc.context, dir / name);
    Outcome out{ok, rc.reports, bytes_read() - before};
    EXPECT_FALSE(written) << "a file was opened for writing";
    EXPECT_TRUE(open_files_in(dir.path()).empty()) << "a file was left open";
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{name});
    EXPECT_TRUE(read_file(dir / name) == container) << "the container changed";
    return out;
}

/// What decrypting the same container reports, with "Error verifying" in place of
/// "Error decrypting".
Reports decryption_reports(const std::string& name, const std::string& container,
                           const std::string& password) {
    TempDir dir;
    write_file(dir / name, container);
    RecordingContext rc(password);
    (void)decrypt_path(rc.context, dir / name);
    for (auto& [percent, message] : rc.reports) {
        const std::string from = "Error decrypting ";
        if (message.rfind(from, 0) == 0) message = "Error verifying " + message.substr(from.size());
    }
    return rc.reports;
}

TEST(Verify, EveryCaseOfTheKitVerifiesAsItDecryptsAndNothingIsWritten) {
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(VECTORS)) {
        if (entry.path().extension() != ".txt") continue;
        ++cases;
        const auto expect = read_descriptor(entry.path());
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name + ": " + expect.at("shows"));
        const std::string container = read_file((VECTORS / name).string());
        const Outcome got = verified(name, container, expect.at("password"));
        EXPECT_EQ(got.reports, decryption_reports(name, container, expect.at("password")));
        if (expect.at("outcome") == "restored") {
            EXPECT_TRUE(got.ok);
            EXPECT_TRUE(got.reports.empty());
            continue;
        }
        EXPECT_FALSE(got.ok);
        ASSERT_EQ(got.reports.size(), 1u);
        const std::string prefix = "Error verifying " + name + ": ";
        if (expect.count("message")) {
            EXPECT_EQ(got.reports[0], (Report{0, prefix + expect.at("message")}));
        } else {
            EXPECT_EQ(got.reports[0].second.rfind(prefix + expect.at("message-prefix"), 0), 0u)
                << got.reports[0].second;
        }
    }
    EXPECT_GT(cases, 0) << "no vectors found in " << VECTORS;
}

/// A member whose trailer's CRC is off by one bit.
std::string bad_crc(std::string gz) {
    gz[gz.size() - 8] ^= 1;
    return gz;
}

TEST(Verify, LargeContainersAreReadOnceWholeAndFailAsDecryptionDoes) {
    const Sealer& s = Sealer::get();
    const std::string record = R"({"compressed": false, "original_name": "out.bin"})";
    const std::string packed = R"({"compressed": true, "original_name": "out.bin"})";
    const std::string data = pattern_bytes(3 * MIB + 40, 31);
    const std::string members = gzip(data.substr(0, MIB)) + gzip(data.substr(MIB));
    std::string tampered = s.container(record, data);
    tampered[tampered.size() - 2 * MIB] ^= 0x01;
    const struct {
        const char* label;
        std::string container;
        std::string password;
        const char* message;  // after "Error verifying c.enc: "; none when it verifies
    } cases[] = {
        {"valid", s.container(record, data), "correct horse", nullptr},
        {"compressed, two members", s.container(packed, members), "correct horse", nullptr},
        {"wrong password", s.container(record, data), "wrong horse",
         "Authentication failed - incorrect password or file has been tampered with"},
        {"compressed, wrong password", s.container(packed, members), "wrong horse",
         "Authentication failed - incorrect password or file has been tampered with"},
        {"a chunk altered", tampered, "correct horse",
         "Authentication failed - incorrect password or file has been tampered with"},
        {"valid tag, bad padding", s.seal(record, s.encrypt_blocks(data.substr(0, 3 * MIB))),
         "correct horse", "Unpadding failed - file may be corrupted"},
        {"compressed, valid tag, a member's CRC wrong",
         s.container(packed, gzip(data.substr(0, MIB)) + bad_crc(gzip(data.substr(MIB)))),
         "correct horse", "Decompression failed - incorrect data check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome got = verified("c.enc", c.container, c.password);
        EXPECT_EQ(got.ok, c.message == nullptr);
        if (c.message == nullptr) {
            EXPECT_TRUE(got.reports.empty());
        } else {
            EXPECT_EQ(got.reports,
                      (Reports{{0, std::string("Error verifying c.enc: ") + c.message}}));
        }
        EXPECT_EQ(got.reports, decryption_reports("c.enc", c.container, c.password));
        // Read once: the whole container, and not twice.
        EXPECT_GE(got.read, c.container.size() - 64);
        EXPECT_LT(got.read, c.container.size() * 3 / 2) << "read more than once";
    }
}

/// What verifying and then decrypting one container in a folder arranged by `arrange`
/// tell: the failure's kind and words of each ("Error verifying" made "Error decrypting"),
/// and whether a file was restored.
struct Verdicts {
    core::ErrorKind verify_kind = core::ErrorKind::unknown;
    core::ErrorKind decrypt_kind = core::ErrorKind::unknown;
    Reports verify_reports;
    Reports decrypt_reports;
    bool verified = false;
    bool decrypted = false;
};

Verdicts verdicts(const std::string& container,
                  const std::function<void(const fs::path&)>& arrange) {
    Verdicts v;
    TempDir dir;
    arrange(dir.path());
    write_file(dir / "c.enc", container);
    RecordingContext verifier;
    v.verified = verify_path(verifier.context, dir / "c.enc");
    if (!verifier.typed.empty()) v.verify_kind = verifier.typed.back().failure.kind;
    for (auto [percent, message] : verifier.reports) {
        const std::string from = "Error verifying ";
        if (message.rfind(from, 0) == 0)
            message = "Error decrypting " + message.substr(from.size());
        v.verify_reports.emplace_back(percent, message);
    }
    RecordingContext decrypter;
    v.decrypted = decrypt_path(decrypter.context, dir / "c.enc");
    if (!decrypter.typed.empty()) v.decrypt_kind = decrypter.typed.back().failure.kind;
    v.decrypt_reports = decrypter.reports;
    return v;
}

TEST(Verify, AContainerItVouchesForDecryptsAndOneItRefusesFailsDecryptionTheSameWay) {
    using K = core::ErrorKind;
    const auto nothing = [](const fs::path&) {};
    const std::string long_name(256, 'x');
    const struct {
        const char* label;
        std::string record;
        std::function<void(const fs::path&)> arrange;
        K kind;  // of the failure; unknown when the container verifies and decrypts
    } cases[] = {
        {"a valid record", R"({"original_name": "out.txt"})", nothing, K::unknown},
        {"a stored name as long as a name can be",
         R"({"original_name": ")" + std::string(255, 'x') + R"("})", nothing, K::unknown},
        {"not UTF-8", "{\"original_name\": \"\xff.txt\"}", nothing, K::metadata_not_utf8},
        {"not JSON", R"({"original_name": )", nothing, K::metadata_not_json},
        {"a NUL byte", std::string("{\"a\": 1}\0 ", 11), nothing, K::metadata_has_nul},
        {"not an object", R"(["out.txt"])", nothing, K::metadata_not_object},
        {"a stored name that is no string", R"({"original_name": 7})", nothing,
         K::stored_name_not_string},
        {"a stored name that is no name", R"({"original_name": "a/.."})", nothing,
         K::stored_name_unusable},
        {"a stored name with a NUL", R"({"original_name": "a\u0000b"})", nothing,
         K::stored_name_has_nul},
        {"a stored name longer than a name can be", R"({"original_name": ")" + long_name + R"("})",
         nothing, K::stored_name_too_long},
        {"a folder where the stored name would go", R"({"original_name": "out.txt"})",
         [](const fs::path& dir) { fs::create_directory(dir / "out.txt"); }, K::system},
        {"compressed said of a payload that is not", R"({"compressed": true})", nothing,
         K::decompression_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Verdicts v = verdicts(Sealer::get().container(c.record, "payload"), c.arrange);
        EXPECT_EQ(v.verified, c.kind == K::unknown);
        EXPECT_EQ(v.decrypted, v.verified);
        EXPECT_EQ(v.verify_kind, c.kind);
        EXPECT_EQ(v.decrypt_kind, c.kind);
        EXPECT_EQ(v.verify_reports, v.decrypt_reports);
    }
}

}  // namespace
}  // namespace ostrivan::testing
