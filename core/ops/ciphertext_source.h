#pragma once
// The source of every read of a container's ciphertext: its chunks in order, each copied
// into private memory (the file is never mapped, so what is checked and decrypted is
// exactly what was read), and the share of the file's progress the read covers.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/crypto/crypto.h"
#include "core/flow/chunk_flow.h"
#include "core/flow/slot_memory.h"
#include "core/format/container.h"
#include "core/io/file_io.h"
#include "core/ops/file_context.h"

namespace ostrivan::core {

/// The part of the file's progress that a read covers: fractions from `from` to
/// `from + span`.
struct ProgressShare {
    double from = 0.0;
    double span = 1.0;
};

/// Reads the ciphertext chunk after chunk into its slots, keeping for each chunk the
/// block before it (its IV) and the last two blocks read. A short read (the file
/// shrank) ends the stream and is remembered.
class CiphertextSource {
  public:
    /// The ciphertext of the container open as `fd`, laid out as `layout`, whose IV is
    /// `iv`, in chunks of `chunk` bytes (whole blocks).
    CiphertextSource(Fd& fd, const ContainerLayout& layout, std::span<const std::uint8_t> iv,
                     std::size_t chunk);

    /// Reads chunk `index` into `slot`; false past the end or on a short read.
    bool operator()(std::size_t slot, std::uint64_t index);

    /// Decrypts the chunk in `slot` into `out` (room for a whole chunk) with `cipher`,
    /// restarted from the chunk's own IV so that slots can be decrypted in any order.
    void decrypt(std::size_t slot, CbcStream& cipher, std::uint8_t* out) const;

    [[nodiscard]] std::size_t slots() const { return buffers_.slots(); }
    [[nodiscard]] std::size_t chunk_size() const { return chunk_; }
    /// How many chunks the whole ciphertext makes.
    [[nodiscard]] std::uint64_t chunks() const { return (size_ + chunk_ - 1) / chunk_; }
    [[nodiscard]] std::span<const std::uint8_t> chunk(std::size_t slot) const {
        return {buffers_.data(slot), sizes_[slot]};
    }
    [[nodiscard]] bool short_read() const { return short_read_; }
    /// After a complete read of whole blocks: the last block, and the one before it
    /// (the container's IV when there is only one).
    [[nodiscard]] const std::uint8_t* last_block() const { return last_ + BLOCK_SIZE; }
    [[nodiscard]] const std::uint8_t* block_before_last() const { return last_; }

    /// The between-tasks call of a flow over this source: polls for a stop and reports
    /// the fraction of the ciphertext done within `share`.
    [[nodiscard]] ChunkFlow::Between progress(const FileContext& context,
                                              ProgressShare share) const;

  private:
    Fd& fd_;
    std::uint64_t offset_;
    std::uint64_t size_;
    std::size_t chunk_;
    SlotMemory buffers_;
    std::vector<std::size_t> sizes_;
    std::vector<std::array<std::uint8_t, BLOCK_SIZE>> ivs_;
    std::uint8_t last_[2 * BLOCK_SIZE] = {};
    bool short_read_ = false;
};

}  // namespace ostrivan::core
