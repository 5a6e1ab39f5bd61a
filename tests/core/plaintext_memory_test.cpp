// The memory that held a container's plaintext during decryption and verification is
// overwritten before it is given back: no block of slots released holds any of it.

#include <algorithm>
#include <functional>
#include <optional>

#include "container_support.h"
#include "core/flow/slot_memory.h"
#include "core/ops/decrypt.h"
#include "core/ops/verify.h"
#include "core_support.h"
#include "slot_release_seam.h"

namespace ostrivan::testing {
namespace {

// Checks what encryption, decryption and verification leave in their slot memory by looking at
// each block at the moment it is released. A watch object compares every released block with short
// samples of the plaintext and keeps running totals, and the tests read those totals once the
// operation has returned. The samples have to be cut before the watch is built, and the watch has
// to exist before the operation starts, or its releases go uncounted.
constexpr std::size_t MIB = 1 << 20;

/// While it lives, every block of slots released is checked for the needles.
class ReleasedBlocks {
  public:
    // The callback captures this object's address, so the object must stay where it was built.
    // Needles must not be empty: a search for an empty one matches at the start of any block that
    // has bytes.
    explicit ReleasedBlocks(std::vector<std::string> needles)
        : needles_(std::move(needles)),
          watch_([this](std::span<const std::uint8_t> block, bool wiped) {
              ++released_;
              if (wiped) {
                  ++wiped_;
                  // Once one wiped block has a nonzero byte this stays false, whatever later
                  // blocks hold.
                  wiped_whole_ = wiped_whole_ && std::all_of(block.begin(), block.end(),
                                                             [](std::uint8_t b) { return b == 0; });
              }
              for (const std::string& needle : needles_) {
                  const auto* n = reinterpret_cast<const std::uint8_t*>(needle.data());
                  // A needle that straddles two blocks is not found, which is why the samples are
                  // short.
                  if (std::search(block.begin(), block.end(), n, n + needle.size()) !=
                      block.end()) {
                      ++holding_plaintext_;
                  }
              }
          }) {}

    // The last count goes up per needle found, so one block that holds two needles adds 2.
    int released_ = 0, wiped_ = 0, holding_plaintext_ = 0;
    bool wiped_whole_ = true;

  private:
    std::vector<std::string> needles_;
    SlotReleaseWatch watch_;  // last: it looks at the members above
};

TEST(PlaintextMemory, EveryBlockThatHeldPlaintextIsZeroedWhenReleased) {
    const Sealer& s = Sealer::get();
    const std::string data = pattern_bytes(3 * MIB + 40, 41);
    const std::string gz = gzip(data);
    std::vector<std::string> needles;
    // Pieces of the restored file from every chunk, and of the gzip stream it came from.
    for (std::size_t at : {std::size_t{1000}, MIB + 1000, 2 * MIB + 1000}) {
        // substr throws when the offset is past the end, so the gzip stream must also reach 2 MiB
        // + 1000 bytes.
        needles.push_back(data.substr(at, 32));
        needles.push_back(gz.substr(at, 32));
    }
    // The last 32 bytes start at 3 MiB + 8, inside the 40 bytes that follow the third full MiB.
    needles.push_back(data.substr(data.size() - 32));
    needles.push_back(gz.substr(gz.size() - 32));
    const struct {
        const char* label;
        std::string record;
        std::string plain;
        bool verify;
        bool named;
    } cases[] = {
        {"decrypted", R"({"compressed": false})", data, false, false},
        {"decrypted, compressed", R"({"compressed": true})", gz, false, false},
        {"decrypted under a hidden name", R"({"compressed": false})", data, false, true},
        {"verified, compressed", R"({"compressed": true})", gz, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir / "c.enc", s.container(c.record, c.plain));
        RecordingContext rc;
        rc.context.seams.unnamed_outputs = !c.named;
        ReleasedBlocks blocks(needles);
        const bool ok = c.verify ? verify_path(rc.context, dir / "c.enc")
                                 : decrypt_path(rc.context, dir / "c.enc");
        ASSERT_TRUE(ok) << (rc.reports.empty() ? "" : rc.reports[0].second);
        // Needed because the all-zeros flag starts out true and would pass with no block wiped.
        EXPECT_GT(blocks.wiped_, 0) << "no block was wiped";
        EXPECT_GT(blocks.released_, blocks.wiped_) << "the ciphertext's block was not seen";
        EXPECT_TRUE(blocks.wiped_whole_) << "a wiped block was not all zeros";
        EXPECT_EQ(blocks.holding_plaintext_, 0) << "plaintext left in released memory";
    }
}

TEST(PlaintextMemory, EncryptionWipesItsSlotsWhetherItEndsOrIsStopped) {
    const std::string data = pattern_bytes(3 * MIB + 40, 43);
    const std::vector<std::string> needles = {data.substr(1000, 32), data.substr(2 * MIB, 32)};
    for (const bool compress : {false, true}) {
        for (const bool stopped : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (compress ? "compressed" : "plain") << (stopped ? ", stopped" : ""));
            TempDir dir;
            write_file(dir / "f.bin", data);
            RecordingContext rc("correct horse", {compress, false});
            // Stopped once a little of the file is done, with chunks read and not yet
            // encrypted in the slots.
            rc.context.cancelled = [&] { return stopped && !rc.fractions.back().empty(); };
            // The cancel check calls back() on this list, so it needs an entry before a stopped
            // run begins.
            rc.fractions.emplace_back();
            ReleasedBlocks blocks(needles);
            EXPECT_EQ(encrypt_path(rc.context, dir / "f.bin"), !stopped);
            EXPECT_GT(blocks.released_, 0);
            // Stricter than for decryption, where some blocks are expected to go back unwiped.
            EXPECT_EQ(blocks.wiped_, blocks.released_) << "a block of slots was not wiped";
            EXPECT_TRUE(blocks.wiped_whole_) << "a wiped block was not all zeros";
            EXPECT_EQ(blocks.holding_plaintext_, 0) << "plaintext left in released memory";
        }
    }
}

}  // namespace
}  // namespace ostrivan::testing
