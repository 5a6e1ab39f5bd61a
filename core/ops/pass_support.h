#pragma once
// What the passes of decryption share: the reader that is every pass's source, the
// share of the file's progress a pass covers, and writes whose failure waits until the
// checks that come before it have run.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "core/crypto/crypto.h"
#include "core/flow/chunk_flow.h"
#include "core/flow/slot_memory.h"
#include "core/io/file_io.h"
#include "core/ops/file_context.h"
#include "core/ops/opened_container.h"

namespace ostrivan::core {

/// The part of the file's progress that a pass covers: fractions from `from` to
/// `from + span`.
struct ProgressShare {
    double from = 0.0;
    double span = 1.0;
};

/// True when the file in hand is still the container that was opened (its size and
/// its name unchanged); asked after the last read.
using StillSame = std::function<bool()>;

/// An HMAC stream already fed with the container's salt and IV.
[[nodiscard]] HmacStream container_mac(const Opened& c, std::span<const std::uint8_t> key);

/// The source of a pass: reads the ciphertext chunk after chunk into private slot
/// buffers, keeping for each chunk the block before it (its IV), and the last two
/// blocks read. A short read (the file shrank) ends the stream and is remembered.
class CiphertextReader {
  public:
    CiphertextReader(Opened& c, std::size_t chunk);

    /// Reads chunk `index` into `slot`; false past the end or on a short read.
    bool operator()(std::size_t slot, std::uint64_t index);

    /// Decrypts the chunk in `slot` into `out` (room for a whole chunk) with `cipher`,
    /// restarted from the chunk's own IV so that slots can be decrypted in any order.
    void decrypt(std::size_t slot, CbcStream& cipher, std::uint8_t* out) const;

    [[nodiscard]] std::size_t slots() const { return buffers_.slots(); }
    [[nodiscard]] std::span<const std::uint8_t> chunk(std::size_t slot) const {
        return {buffers_.data(slot), sizes_[slot]};
    }
    [[nodiscard]] const std::uint8_t* iv(std::size_t slot) const { return ivs_[slot].data(); }
    [[nodiscard]] bool short_read() const { return short_read_; }
    /// After a complete read of whole blocks: the last block, and the one before it
    /// (the container's IV when there is only one).
    [[nodiscard]] const std::uint8_t* last_block() const { return last_ + BLOCK_SIZE; }
    [[nodiscard]] const std::uint8_t* block_before_last() const { return last_; }

    /// The between-tasks call of a flow over this reader: polls for a stop and reports
    /// the fraction of the ciphertext done within `share`.
    [[nodiscard]] ChunkFlow::Between progress(const FileContext& context,
                                              ProgressShare share) const;

  private:
    Opened& c_;
    std::size_t chunk_;
    SlotMemory buffers_;
    std::vector<std::size_t> sizes_;
    std::vector<std::array<std::uint8_t, BLOCK_SIZE>> ivs_;
    std::uint8_t last_[2 * BLOCK_SIZE] = {};
    bool short_read_ = false;
};

/// Positioned writes into an output from any thread. The first failure is kept and
/// every later write skipped, so that the failure is reported only after the checks
/// that precede writing in the order of checks; the output is emptied at once, so that
/// a full disk gets its space back while the pass ends.
class DeferredWrites {
  public:
    explicit DeferredWrites(AtomicOutput& out) : out_(out) {}

    void write(std::span<const std::uint8_t> data, std::uint64_t offset);
    /// True once a write failed: nothing more reaches the output.
    [[nodiscard]] bool failed() const { return failed_.load(); }
    /// Throws the first failure, if any.
    void rethrow() const;

  private:
    AtomicOutput& out_;
    std::atomic<bool> failed_{false};
    // Held shared by each write and alone by the first failure, so that no write still
    // under way extends the output again once it was emptied.
    mutable std::shared_mutex mutex_;
    std::optional<std::string> error_;
};

}  // namespace ostrivan::core
