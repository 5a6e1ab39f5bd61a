// Where decryption writes: the stored-name rule, replacing what stands at the output
// path (files and links) only on success and never a file restored earlier in the same
// run, the container that is its own output, and who may read the plaintext.

#include <sys/stat.h>

#include <algorithm>

#include "container_support.h"
#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core_support.h"
#include "process_support.h"

namespace ostrivan::testing {
namespace {

const std::string PAYLOAD = "restored payload";

/// A record with `name` (a JSON text) as its stored name, or none when empty.
std::string named(const std::string& name, const char* compressed = "false") {
    std::string out = R"({"version": "2.0.0", "compressed": )" + std::string(compressed);
    return out + (name.empty() ? "}" : R"(, "original_name": )" + name + "}");
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

struct NameCase {
    std::string container;  // the container's file name
    std::string stored;     // JSON text of original_name; empty when absent
    std::string expected;   // the restored file's name; empty when decryption must fail
};

TEST(DecryptOutput, StoredNameGivesOnlyAFileNameInTheContainersFolder) {
    TempDir dir;
    const std::string absolute = std::string("\"").append(dir / "abs.txt").append("\"");
    const NameCase cases[] = {
        {"report.pdf.enc", R"("report.pdf")", "report.pdf"},
        {"backup.bin", R"("report.pdf")", "report.pdf"},
        {"backup.bin", "", "backup.bin.dec"},
        {"report.pdf.enc", "", "report.pdf"},
        {"report.pdf.ENC", "", "report.pdf.ENC.dec"},
        {"c.enc", R"("../climbed.txt")", "climbed.txt"},
        {"c.enc", absolute, "abs.txt"},
        {"c.enc", R"("a/b")", "b"},
        {"c.enc", R"("back\\slash.txt")", "back\\slash.txt"},
        {"c.enc", R"("\u00e9t\u00e9 \ud83d\ude00")", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"},
        {"c.enc", R"("")", ""},
        {"c.enc", R"(".")", ""},
        {"c.enc", R"("..")", ""},
        {"c.enc", R"("a/..")", ""},
        {"c.enc", R"("dir/")", ""},
        {"c.enc", "42", ""},
        {"c.enc", "null", ""},
        {"c.enc", R"(["x"])", ""},
        {"c.enc", R"("a\u0000b")", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container + " storing " + (c.stored.empty() ? "nothing" : c.stored));
        const std::string box = dir / "box";
        fs::create_directory(box);
        const std::string path = box + "/" + c.container;
        write_file(path, Sealer::get().container(named(c.stored), PAYLOAD));
        RecordingContext rc;
        const bool ok = decrypt_path(rc.context, path);
        if (c.expected.empty()) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(rc.reports.size(), 1u);
            EXPECT_EQ(rc.reports[0].second.rfind("Error decrypting " + c.container + ": ", 0), 0u)
                << rc.reports[0].second;
            EXPECT_EQ(list_names(box), std::vector<std::string>{c.container});
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(rc.reports.empty());
            EXPECT_EQ(list_names(box), sorted({c.container, c.expected}));
            EXPECT_EQ(read_file(box + "/" + c.expected), PAYLOAD);
        }
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"box"});  // nothing escaped
        fs::remove_all(box);
    }
}

TEST(DecryptOutput, ExistingFileIsReplacedOnSuccess) {
    TempDir dir;
    write_file(dir / "report.pdf", "old content, longer than the payload that replaces it");
    write_file(dir / "report.pdf.enc", Sealer::get().container(named(""), PAYLOAD));
    RecordingContext rc;
    EXPECT_TRUE(decrypt_path(rc.context, dir / "report.pdf.enc"));
    EXPECT_EQ(read_file(dir / "report.pdf"), PAYLOAD);
    EXPECT_EQ(list_names(dir.path()), sorted({"report.pdf", "report.pdf.enc"}));
}

struct FailedCase {
    const char* label;
    std::string container;
    std::string reason;  // the start of the error text
    std::string password = "correct horse";
    rlim_t size_limit = RLIM_INFINITY;
};

TEST(DecryptOutput, ExistingFileAndFolderAreUntouchedWhenDecryptionFails) {
    const Sealer& s = Sealer::get();
    // Large payloads, so the temporary file has been written to before the failure.
    const std::string big = pattern_bytes(300000);
    const std::string bad_last_block = s.encrypt_blocks(big.substr(0, 299984) + std::string(16, 0));
    std::string altered_tag = s.container(named(""), big);
    altered_tag.back() ^= 0x01;
    const FailedCase cases[] = {
        {"wrong password", s.container(named(""), big), "Authentication failed", "wrong"},
        {"bad padding", s.seal(named(""), bad_last_block), "Unpadding failed"},
        {"bad gzip", s.container(named("", "true"), gzip(big) + "junk"), "Decompression failed"},
        {"unusable stored name", s.container(named(R"("..")"), big), ""},
        {"file size limit", s.container(named(""), big), "cannot write report.pdf: File too large",
         "correct horse", 65536},
        // The output's failure comes after the checks that precede writing, and is never
        // taken for one of the payload.
        {"file size limit, tag altered", altered_tag, "Authentication failed", "correct horse",
         65536},
        {"file size limit, compressed", s.container(named("", "true"), gzip(big)),
         "cannot write report.pdf: File too large", "correct horse", 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir / "report.pdf", "old");
        write_file(dir / "report.pdf.enc", c.container);
        const auto before = list_names(dir.path());
        RecordingContext rc(c.password);
        {
            FileSizeLimit limit(c.size_limit);
            EXPECT_FALSE(decrypt_path(rc.context, dir / "report.pdf.enc"));
        }
        ASSERT_EQ(rc.reports.size(), 1u);
        EXPECT_EQ(rc.reports[0].second.rfind("Error decrypting report.pdf.enc: " + c.reason, 0), 0u)
            << rc.reports[0].second;
        EXPECT_EQ(list_names(dir.path()), before);
        EXPECT_EQ(read_file(dir / "report.pdf"), "old");
    }
}

TEST(DecryptOutput, LinkAtTheOutputPathIsReplacedOnlyOnSuccessAndNeverWrittenThrough) {
    const Sealer& s = Sealer::get();
    const std::string big = pattern_bytes(3 * (1u << 20) + 40);  // written while read
    std::string tampered = s.container(named(""), big);
    tampered[tampered.size() - 100] ^= 0x01;
    const struct {
        const char* label;
        std::string container, password, restored;  // restored: empty when it must fail
    } cases[] = {
        {"small", s.container(named(""), PAYLOAD), "correct horse", PAYLOAD},
        {"large", s.container(named(""), big), "correct horse", big},
        {"large, wrong password", s.container(named(""), big), "wrong horse", ""},
        {"large, last chunk tampered", tampered, "correct horse", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        fs::create_directory(dir / "outside");
        write_file(dir / "outside/target.txt", "target");
        fs::create_directory(dir / "box");
        fs::create_symlink(dir / "outside/target.txt", dir / "box/report.pdf");
        write_file(dir / "box/report.pdf.enc", c.container);
        RecordingContext rc(c.password);
        EXPECT_EQ(decrypt_path(rc.context, dir / "box/report.pdf.enc"), !c.restored.empty());
        EXPECT_EQ(read_file(dir / "outside/target.txt"), "target");
        EXPECT_EQ(list_names(dir / "box"), sorted({"report.pdf", "report.pdf.enc"}));
        if (c.restored.empty()) {
            EXPECT_TRUE(fs::is_symlink(dir / "box/report.pdf"));
        } else {
            EXPECT_FALSE(fs::is_symlink(dir / "box/report.pdf"));
            EXPECT_TRUE(read_file(dir / "box/report.pdf") == c.restored);
        }
    }
}

TEST(DecryptOutput, ContainerStoringItsOwnNameIsReplacedByItsDataNeverShredded) {
    for (bool shred : {false, true}) {
        SCOPED_TRACE(shred ? "with shred_original" : "without shred_original");
        TempDir dir;
        write_file(dir / "self.bin", Sealer::get().container(named(R"("self.bin")"), PAYLOAD));
        RecordingContext rc("correct horse", {false, shred});
        EXPECT_TRUE(decrypt_path(rc.context, dir / "self.bin"));
        EXPECT_TRUE(rc.reports.empty());
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"self.bin"});
        EXPECT_EQ(read_file(dir / "self.bin"), PAYLOAD);
    }
}

TEST(DecryptOutput, ShredRemovesTheContainerButNeverALinkedOne) {
    TempDir dir;
    const std::string container = Sealer::get().container(named(""), PAYLOAD);
    write_file(dir / "plain.enc", container);
    write_file(dir / "target.bin", container);
    fs::create_symlink(dir / "target.bin", dir / "linked.enc");
    RecordingContext rc("correct horse", {false, true});
    EXPECT_TRUE(decrypt_path(rc.context, dir / "plain.enc"));
    EXPECT_TRUE(decrypt_path(rc.context, dir / "linked.enc"));
    using Report = std::pair<int, std::string>;
    EXPECT_EQ(rc.reports,
              (std::vector<Report>{{0, "Warning: Could not securely delete linked.enc"}}));
    EXPECT_EQ(list_names(dir.path()), sorted({"linked", "linked.enc", "plain", "target.bin"}));
    EXPECT_EQ(read_file(dir / "plain"), PAYLOAD);
    EXPECT_EQ(read_file(dir / "linked.enc"), container);
}

TEST(DecryptOutput, MetadataLiesOutsideTheTag) {
    TempDir dir;
    write_file(dir / "report.pdf", PAYLOAD);
    RecordingContext rc;
    ASSERT_TRUE(encrypt_path(rc.context, dir / "report.pdf"));
    fs::remove(dir / "report.pdf");
    const std::string original = read_file(dir / "report.pdf.enc");
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string metadata = split_container(original).metadata;
        const auto at = metadata.find(from);
        EXPECT_NE(at, std::string::npos) << metadata;
        return with_metadata(original, metadata.replace(at, from.size(), to));
    };

    write_file(dir / "report.pdf.enc", edited(R"("compressed": false)", R"("compressed": true)"));
    EXPECT_FALSE(decrypt_path(rc.context, dir / "report.pdf.enc"));
    ASSERT_EQ(rc.reports.size(), 1u);
    EXPECT_EQ(
        rc.reports[0].second.rfind("Error decrypting report.pdf.enc: Decompression failed - ", 0),
        0u);
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"report.pdf.enc"});

    write_file(dir / "report.pdf.enc", edited(R"("report.pdf")", R"("renamed.pdf")"));
    EXPECT_TRUE(decrypt_path(rc.context, dir / "report.pdf.enc"));
    EXPECT_EQ(read_file(dir / "renamed.pdf"), PAYLOAD);
}

TEST(DecryptOutput, FileRestoredEarlierInTheRunIsNeverReplacedByALaterContainer) {
    for (bool existed_before : {false, true}) {
        SCOPED_TRACE(existed_before ? "x existed before the run" : "x is new");
        TempDir dir;
        write_file(dir / "a.enc", Sealer::get().container(named(R"("x")"), "first"));
        write_file(dir / "b.enc", Sealer::get().container(named(R"("x")"), "second"));
        const std::string second = read_file(dir / "b.enc");
        if (existed_before) write_file(dir / "x", "from before the run");  // replaced: as asked

        RecordingContext rc("correct horse", {false, true});
        const auto done = rc.run({dir / "a.enc", dir / "b.enc"}, core::Mode::decrypt);
        EXPECT_EQ(rc.reports,
                  (Reports{{0, "Processing a.enc..."},
                           {50, "Processing b.enc..."},
                           {0,
                            "Error decrypting b.enc: x was already restored from another "
                            "container in this run"},
                           {100, "Complete!"}}));
        EXPECT_EQ(done.failed, 1u);
        EXPECT_EQ(read_file(dir / "x"), "first");
        EXPECT_EQ(list_names(dir.path()), sorted({"b.enc", "x"}));
        EXPECT_EQ(read_file(dir / "b.enc"), second) << "the later container is kept";
    }
}

TEST(DecryptOutput, PlaintextIsOwnerOnlyWhileWrittenAndNeverWiderThanItsContainer) {
    UmaskGuard guard(022);
    TempDir dir;
    fs::create_directories(dir / "private");
    fs::create_directories(dir / "shared");
    const std::string big = pattern_bytes(3u << 20);
    write_file(dir / "private/secret.enc", Sealer::get().container(named(R"("secret")"), big));
    fs::permissions(dir / "private/secret.enc", fs::perms(0600));
    // A link to the private container, planted in a shared folder.
    fs::create_symlink(dir / "private/secret.enc", dir / "shared/planted.enc");

    RecordingContext rc;
    std::vector<mode_t> while_written;
    rc.on_fraction = [&](double) {
        for (mode_t mode : outputs_open_for_writing(dir / "shared")) while_written.push_back(mode);
    };
    ASSERT_TRUE(decrypt_path(rc.context, dir / "shared/planted.enc"));
    ASSERT_FALSE(while_written.empty()) << "no output was seen while it was written";
    for (mode_t mode : while_written) EXPECT_EQ(mode, 0600u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "shared/secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(dir / "shared/secret"), big);
}

}  // namespace
}  // namespace ostrivan::testing
