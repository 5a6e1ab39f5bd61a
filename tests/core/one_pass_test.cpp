// Decryption of a container in a single read, which writes (and inflates) while the
// tag is still being computed: nothing is published before the tag matched, the
// padding was valid and the stream inflated whole, a wrong password writes nothing at
// all (and when its last block happens to unpad, it publishes nothing), and no failure
// leaves a temporary file behind. Where outputs can only be written under a name, the
// tag is verified before any plaintext is written.

#include "container_support.h"
#include "core/ops/decrypt.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

const char* const AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";
const char* const BAD_PADDING = "Unpadding failed - file may be corrupted";
const std::string RECORD = R"({"compressed": false, "original_name": "data.bin"})";
const std::string GZ_RECORD = R"({"compressed": true, "original_name": "data.bin"})";
constexpr std::size_t CHUNK = 1 << 20;
const std::string OLD = "old file under the final name";

/// Several chunks and a partial last one.
const std::string& big_payload() {
    static const std::string payload = pattern_bytes(3 * CHUNK + 40, 5);
    return payload;
}

std::string flipped(std::string container, std::size_t from_end) {
    container[container.size() - from_end] ^= 0x10;
    return container;
}

/// The last block of `container` decrypted under the key of `password`.
std::string last_plain_block(const std::string& container, const std::string& password) {
    const ContainerParts p = split_container(container);
    const std::string key = container_key(password, p.salt);
    const std::string two = p.ciphertext.substr(p.ciphertext.size() - 32);
    return *aes_cbc(false, key, two.substr(0, 16), two.substr(16), false);
}

bool unpads(const std::string& block) {
    const auto pad = static_cast<unsigned char>(block[15]);
    return pad >= 1 && pad <= 16 && block.substr(16 - pad) == std::string(pad, block[15]);
}

/// Whole blocks whose tag is valid under the test password, and whose last block, under
/// the key of `wrong`, ends in the one-byte padding 01.
std::string unpads_under(const std::string& wrong) {
    const Sealer& s = Sealer::get();
    std::string blocks = pattern_bytes(3 * CHUNK + 32, 6);
    const std::string wrong_key = container_key(wrong, s.salt());
    const std::string last = blocks.substr(blocks.size() - 16);
    const std::string raw = *aes_cbc(false, wrong_key, std::string(16, '\0'), last, false);
    blocks[blocks.size() - 17] = static_cast<char>(raw[15] ^ 0x01);
    return s.seal(RECORD, blocks);
}

/// The payload compressed, as several gzip members, the way other tools may write them.
const std::string& big_gzip() {
    static const std::string gz =
        gzip(big_payload().substr(0, CHUNK)) + gzip(big_payload().substr(CHUNK));
    return gz;
}

struct PassCase {
    const char* label;
    std::string container;
    std::string password;
    const char* message;  // after "Error decrypting data.bin.enc: "; none for success
    bool may_write;       // whether a temporary output may exist during the read
};

TEST(OnePass, NothingIsPublishedBeforeTheTagMatchedAndTheTemporaryFileNeverOutlivesAFailure) {
    const Sealer& s = Sealer::get();
    const std::string good = s.container(RECORD, big_payload());
    const std::string padded_badly = s.seal(
        RECORD, s.encrypt_blocks(big_payload().substr(0, 3 * CHUNK) + std::string(16, '\0')));
    const std::string wrong = "wrong horse";
    ASSERT_FALSE(unpads(last_plain_block(good, wrong))) << "choose another wrong password";
    ASSERT_TRUE(unpads(last_plain_block(unpads_under(wrong), wrong)));
    const PassCase cases[] = {
        {"valid", good, "correct horse", nullptr, true},
        {"tag altered", flipped(good, 1), "correct horse", AUTH_FAILED, true},
        {"last chunk altered", flipped(good, 32 + 100), "correct horse", AUTH_FAILED, true},
        {"first chunk altered", flipped(good, good.size() - 200), "correct horse", AUTH_FAILED,
         true},
        {"valid tag, bad padding", padded_badly, "correct horse", BAD_PADDING, false},
        {"wrong password", good, wrong, AUTH_FAILED, false},
        {"wrong password whose last block unpads", unpads_under(wrong), wrong, AUTH_FAILED, true},
        {"compressed, valid", s.container(GZ_RECORD, big_gzip()), "correct horse", nullptr, true},
        {"compressed, chunk altered", flipped(s.container(GZ_RECORD, big_gzip()), 32 + 100000),
         "correct horse", AUTH_FAILED, true},
        {"compressed, wrong password", s.container(GZ_RECORD, big_gzip()), wrong, AUTH_FAILED,
         false},
        {"compressed, valid tag, stream damaged",
         s.container(GZ_RECORD, big_gzip().substr(0, big_gzip().size() - 20)), "correct horse",
         "Decompression failed - Compressed file ended before the end-of-stream marker was reached",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir / "data.bin", OLD);
        write_file(dir / "data.bin.enc", c.container);
        RecordingContext rc(c.password);
        int checks = 0;
        rc.context.fraction = [&](double) {
            ++checks;
            EXPECT_TRUE(read_file(dir / "data.bin") == OLD) << "published during the read";
            if (!c.may_write) {
                EXPECT_FALSE(any_open_for_writing_in(dir.path())) << "written before the tag";
            }
        };
        const bool ok = decrypt_path(rc.context, dir / "data.bin.enc");
        EXPECT_GT(checks, 0) << "no progress during the read";
        EXPECT_TRUE(open_files_in(dir.path()).empty()) << "a file was left open";
        EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"data.bin", "data.bin.enc"}));
        if (c.message == nullptr) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(rc.reports.empty());
            EXPECT_TRUE(read_file(dir / "data.bin") == big_payload());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(rc.reports,
                      (Reports{{0, std::string("Error decrypting data.bin.enc: ") + c.message}}));
            EXPECT_TRUE(read_file(dir / "data.bin") == OLD);
        }
    }
}

TEST(OnePass, ACompressedPayloadIsInflatedInTheReadThatComputesItsTag) {
    TempDir dir;
    const std::string container = Sealer::get().container(GZ_RECORD, big_gzip());
    write_file(dir / "data.bin.enc", container);
    RecordingContext rc;
    const std::uint64_t before = bytes_read();
    EXPECT_TRUE(decrypt_path(rc.context, dir / "data.bin.enc"));
    const std::uint64_t read = bytes_read() - before;
    // A second read of the container, to inflate after the tag matched, would double this.
    EXPECT_GE(read, container.size());
    EXPECT_LT(read, container.size() + container.size() / 2) << "the container was read twice";
    EXPECT_TRUE(read_file(dir / "data.bin") == big_payload());
}

/// The sizes of the hidden temporary files in `folder`.
std::vector<std::uintmax_t> temporary_sizes(const fs::path& folder) {
    std::vector<std::uintmax_t> sizes;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".ostrivan-", 0) == 0) {
            sizes.push_back(entry.file_size());
        }
    }
    return sizes;
}

TEST(OnePass, WhereOutputsHaveANameNoPlaintextIsWrittenBeforeTheTagMatched) {
    const Sealer& s = Sealer::get();
    const std::string plain = s.container(RECORD, big_payload());
    const std::string packed = s.container(GZ_RECORD, big_gzip());
    const struct {
        const char* label;
        std::string container;
        const char* message;
    } cases[] = {
        {"valid", plain, nullptr},
        {"last chunk altered", flipped(plain, 32 + 100), AUTH_FAILED},
        {"compressed, valid", packed, nullptr},
        {"compressed, chunk altered", flipped(packed, 32 + 100000), AUTH_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir / "data.bin", OLD);
        write_file(dir / "data.bin.enc", c.container);
        RecordingContext rc;
        rc.context.seams.unnamed_outputs = false;
        bool named_output_seen = false;
        rc.context.fraction = [&](double f) {
            for (std::uintmax_t size : temporary_sizes(dir.path())) {
                named_output_seen = true;
                // The first half of the progress is the tag's own read.
                if (f <= 0.5) {
                    EXPECT_EQ(size, 0u) << "plaintext under a name before the tag";
                }
            }
        };
        const bool ok = decrypt_path(rc.context, dir / "data.bin.enc");
        EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"data.bin", "data.bin.enc"}));
        if (c.message == nullptr) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(named_output_seen) << "the output was not written under a name";
            EXPECT_TRUE(read_file(dir / "data.bin") == big_payload());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(named_output_seen) << "an output was made for a container that fails";
            EXPECT_EQ(rc.reports,
                      (Reports{{0, std::string("Error decrypting data.bin.enc: ") + c.message}}));
            EXPECT_TRUE(read_file(dir / "data.bin") == OLD);
        }
    }
}

TEST(OnePass, EveryChunkBoundaryRestoresTheExactBytes) {
    // Payloads ending just before, at and after a chunk boundary: the padding block is
    // then the whole last chunk, the end of a full one, or shares a chunk with data.
    for (std::size_t size : {CHUNK - 17, CHUNK - 16, CHUNK - 1, CHUNK, CHUNK + 1, 2 * CHUNK + 15}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string payload = pattern_bytes(size, static_cast<std::uint32_t>(size));
        write_file(dir / "data.bin.enc", Sealer::get().container(RECORD, payload));
        RecordingContext rc;
        EXPECT_TRUE(decrypt_path(rc.context, dir / "data.bin.enc"));
        EXPECT_TRUE(read_file(dir / "data.bin") == payload);
    }
}

}  // namespace
}  // namespace ostrivan::testing
