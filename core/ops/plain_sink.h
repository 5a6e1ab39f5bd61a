#pragma once
// The plaintext of an uncompressed payload, written as it is.

#include <cstdint>
#include <vector>

#include "core/flow/slot_memory.h"
#include "core/ops/deferred_writes.h"
#include "core/ops/plaintext_sink.h"

namespace ostrivan::core {

/// Writes each chunk's plaintext at its offset, holding back the last block until its
/// padding is known.
class PlainSink final : public PlaintextSink {
  public:
    /// For a ciphertext of `size` bytes (whole blocks) read in chunks of `chunk` bytes
    /// into `slots` slots.
    PlainSink(std::size_t slots, std::size_t chunk, std::uint64_t size, DeferredWrites& writes);
    ~PlainSink() override;
    PlainSink(const PlainSink&) = delete;
    PlainSink& operator=(const PlainSink&) = delete;

    [[nodiscard]] ChunkFlow::Prefers decrypt_prefers() const override {
        return ChunkFlow::Prefers::caller;
    }
    [[nodiscard]] std::uint8_t* buffer(std::size_t slot) override { return plain_.data(slot); }
    void take(std::size_t slot, std::uint64_t index, std::size_t size) override;
    void write(std::size_t slot, std::uint64_t index) override;
    void finish() override;

  private:
    SlotMemory plain_;
    std::vector<std::size_t> sizes_;  // of each slot's plaintext to write
    std::size_t chunk_;
    std::uint64_t size_;
    std::uint64_t last_;          // the index of the last chunk
    std::uint8_t tail_[16] = {};  // the last block, kept back until its padding is known
    DeferredWrites& writes_;
};

}  // namespace ostrivan::core
