// Where the output can only be written under a hidden name, the container is read twice:
// once for the tag, keeping a keyed fingerprint of each chunk, then again to decrypt and
// write. A container changed in place between the two reads fails as changed, and no
// chunk whose ciphertext differs from the one authenticated is ever written: here a
// ciphertext byte is flipped so that CBC decryption would turn "amount=0100" into
// "amount=9100" in the restored file.

#include <functional>
#include <optional>

#include "container_support.h"
#include "core/ops/container_reader.h"
#include "core/ops/decrypt.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

using Moment = core::RestoreMoment;
constexpr std::size_t MIB = 1 << 20;
const std::string RECORD = R"({"compressed": false, "original_name": "data.bin"})";
const std::string GZ_RECORD = R"({"compressed": true, "original_name": "data.bin"})";
const std::string MARKER = "amount=0100";
const std::string CHANGED_MARKER = "amount=9100";

/// Several chunks of 1 MiB and a partial last one, with the marker at the start of a
/// block in the first chunk and in the last.
const std::string& payload() {
    static const std::string p = [] {
        std::string bytes = pattern_bytes(3 * MIB + 100, 21);
        bytes.replace(4096, MARKER.size(), MARKER);
        bytes.replace(3 * MIB + 16, MARKER.size(), MARKER);
        return bytes;
    }();
    return p;
}

/// The hidden temporary files in `folder` and their contents.
std::vector<std::string> hidden_contents(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".ostrivan-", 0) == 0) {
            found.push_back(read_file(entry.path().string()));
        }
    }
    return found;
}

struct ChangeCase {
    const char* label;
    bool compressed;
    bool last_chunk;  // the marker of the last chunk, else that of the first
};

TEST(NamedOutput, AContainerChangedBetweenTheReadsFailsAndNoChangedChunkIsEverWritten) {
    const ChangeCase cases[] = {
        {"uncompressed, first chunk", false, false},
        {"uncompressed, last chunk", false, true},
        {"compressed, first chunk", true, false},
        {"compressed, last chunk", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The plaintext of the container: the payload, or its gzip stream, in which
        // random bytes are stored as they are, the marker with them.
        const std::string plain = c.compressed ? gzip(payload()) : payload();
        const std::string container =
            Sealer::get().container(c.compressed ? GZ_RECORD : RECORD, plain);
        const std::size_t at = c.last_chunk ? plain.rfind(MARKER) : plain.find(MARKER);
        ASSERT_NE(at, std::string::npos);
        ASSERT_GE(at, 3 * 16u);
        ASSERT_EQ(c.last_chunk, at >= 3 * MIB) << "the marker is not in the chunk meant";
        // Byte `digit` of the plaintext changes with the same byte of the block before.
        const std::size_t digit = at + MARKER.find('0');
        const std::size_t flip = 40 + split_container(container).metadata.size() + digit - 16;

        TempDir dir;
        const std::string path = dir / "data.bin.enc";
        write_file(path, container);
        int changes = 0;
        std::optional<std::vector<std::string>> at_the_end;
        RecordingContext rc;
        rc.context.seams.unnamed_outputs = false;
        rc.context.seams.restore_moment = [&](Moment moment) {
            if (moment == Moment::between_reads) {
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(flip));
                file.put(static_cast<char>(container[flip] ^ ('0' ^ '9')));
                ++changes;
            } else {
                at_the_end = hidden_contents(dir.path());
            }
        };
        EXPECT_FALSE(decrypt_path(rc.context, path));

        ASSERT_EQ(changes, 1) << "the container was not changed between the reads";
        EXPECT_EQ(rc.reports,
                  (Reports{{0,
                            "Error decrypting data.bin.enc: data.bin.enc was changed while "
                            "it was read"}}));
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"data.bin.enc"});
        ASSERT_TRUE(at_the_end.has_value()) << "the second read never ended";
        ASSERT_EQ(at_the_end->size(), 1u) << "no hidden output while the second read ran";
        const std::string& written = at_the_end->front();
        EXPECT_EQ(written.find(CHANGED_MARKER), std::string::npos) << "changed plaintext written";
        EXPECT_TRUE(payload().compare(0, written.size(), written) == 0)
            << "the hidden output is not the restored file's beginning";
        if (!c.last_chunk) {
            EXPECT_TRUE(written.empty()) << "chunks after the changed one were written";
        }
    }
}

}  // namespace
}  // namespace ostrivan::testing
