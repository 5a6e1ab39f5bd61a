#pragma once
// The plaintext of a compressed payload: a gzip stream, inflated on its way to the
// output, or into nothing when the payload is only verified.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/crypto/crypto.h"
#include "core/flow/slot_memory.h"
#include "core/gzip/gzip_stream.h"
#include "core/gzip/member_checks.h"
#include "core/ops/deferred_writes.h"
#include "core/ops/plaintext_sink.h"

namespace ostrivan::core {

/// Inflating is serial and the slowest step of a compressed read, so `take` inflates on
/// the calling thread and does nothing else there: it fills the chunk's buffer of
/// inflated output, and `write`, on whichever thread is free, checks that output against
/// the members' trailers (their CRC-32 and length) and writes it at its offset. A chunk
/// that inflates to more than its buffer holds has each full buffer checked and written
/// by the inflating thread itself. The last block is held back until its padding is
/// known. Decompression errors are kept until the end, so that a padding error is
/// reported before them; a member's failed check comes before any other, as inflating
/// stops at the first error, after the members that ended. A failed write stops the
/// inflating at once and is reported instead of what inflating would have found.
class InflatingSink final : public PlaintextSink {
  public:
    /// For chunks of `chunk` bytes (whole blocks) in `slots` slots; the output goes to
    /// `writes`, or nowhere when null (every member is checked all the same).
    InflatingSink(std::size_t slots, std::size_t chunk, DeferredWrites* writes);
    ~InflatingSink() override;
    InflatingSink(const InflatingSink&) = delete;
    InflatingSink& operator=(const InflatingSink&) = delete;

    [[nodiscard]] ChunkFlow::Prefers decrypt_prefers() const override {
        return ChunkFlow::Prefers::none;
    }
    [[nodiscard]] std::uint8_t* buffer(std::size_t slot) override { return plain_.data(slot); }
    void take(std::size_t slot, std::uint64_t index, std::size_t size) override;
    void write(std::size_t slot, std::uint64_t index) override;
    void finish() override;

  private:
    struct Slot {
        std::size_t size = 0;      // inflated bytes in the slot's buffer
        std::uint64_t offset = 0;  // where they go in the file
        MemberLedger ledger;
    };

    /// Inflated output from here on goes into `slot`'s buffer.
    void start(std::size_t slot);
    /// Free room in the buffer in hand, which is checked and written first when full.
    [[nodiscard]] std::span<std::uint8_t> room();
    /// The inflater wrote into the room.
    void wrote(const GzipInflater::Step& step);
    /// Inflates `data`, unless the stream is already known to be bad or unwritable.
    void deliver(std::span<const std::uint8_t> data);
    void put(std::span<const std::uint8_t> data, std::uint64_t offset);
    /// True once a write failed: there is no use in inflating further.
    [[nodiscard]] bool stopped() const { return writes_ != nullptr && writes_->failed(); }

    SlotMemory plain_;     // each slot's decrypted chunk: the gzip stream
    SlotMemory inflated_;  // each slot's inflated output
    std::vector<Slot> slots_;
    DeferredWrites* writes_;
    MemberChecks checks_;
    GzipInflater gzip_{GzipInflater::Trailers::reported};
    std::optional<std::string> error_;
    std::size_t slot_ = 0;        // the chunk being inflated
    std::uint64_t produced_ = 0;  // inflated bytes so far
    std::uint8_t last_block_[BLOCK_SIZE] = {};
    bool held_ = false;
};

}  // namespace ostrivan::core
