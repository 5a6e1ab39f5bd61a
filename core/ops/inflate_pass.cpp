// The read of a compressed container: the tag is computed while the ciphertext is
// decrypted, unpadded, inflated and written. Inflating is serial and the slowest step,
// so it prefers the calling thread and does nothing else: the helper takes the tag, and
// decryption and writing (with the CRC-32 of each gzip member's output) go to whichever
// thread is free. zlib may thus read bytes not yet authenticated; nothing it makes is
// published before the tag matched, and a failed write (a full disk, say, under a
// stream that inflates far beyond its size) stops the inflating at once.

#include "core/ops/inflate_pass.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/crypto/crypto.h"
#include "core/flow/chunk_flow.h"
#include "core/flow/slot_memory.h"
#include "core/gzip/gzip_stream.h"
#include "core/gzip/member_checks.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = 256 * 1024;  // a multiple of the block size
constexpr std::size_t INFLATED_PER_CHUNK = 4 * CHUNK;

/// Inflated output on its way to the file: the inflating thread fills the buffer of
/// the chunk in hand, and the write stage checks it against the members' trailers and
/// writes it at its offset, which keeps the CRC-32 off the inflating thread. A chunk
/// that inflates to more than its buffer holds has each full buffer checksummed and
/// written at once by the inflating thread itself.
class InflatedOutput {
  public:
    InflatedOutput(std::size_t slots, DeferredWrites& writes)
        : buffers_(slots, INFLATED_PER_CHUNK), slots_(slots), writes_(writes) {}

    /// Output from here on goes into `slot`'s buffer.
    void start(std::size_t slot) {
        slot_ = slot;
        slots_[slot].size = 0;
        slots_[slot].offset = produced_;
        slots_[slot].ledger.clear();
    }
    /// Free room in the buffer in hand, which is written first when it is full.
    [[nodiscard]] std::span<std::uint8_t> room() {
        Slot& s = slots_[slot_];
        if (s.size == INFLATED_PER_CHUNK) {
            s.ledger.settle({buffers_.data(slot_), s.size});
            writes_.write({buffers_.data(slot_), s.size}, s.offset);
            s.offset += s.size;
            s.size = 0;
        }
        return {buffers_.data(slot_) + s.size, INFLATED_PER_CHUNK - s.size};
    }
    /// The inflater wrote into the room.
    void wrote(const GzipInflater::Step& step) {
        Slot& s = slots_[slot_];
        s.size += step.written;
        produced_ += step.written;
        if (step.member_end) s.ledger.member_end(s.size, *step.member_end);
    }
    /// The write stage of `slot`'s chunk.
    void write(std::size_t slot) {
        const Slot& s = slots_[slot];
        const std::span<const std::uint8_t> data{buffers_.data(slot), s.size};
        checks_.add(s.ledger, data);
        writes_.write(data, s.offset);
    }
    /// Writes the chunk in hand, the last one.
    void finish() { write(slot_); }
    /// zlib's reason for the first member whose output does not match its trailer.
    [[nodiscard]] const char* failure() const { return checks_.failure(); }
    /// True once a write failed: there is no use in inflating further.
    [[nodiscard]] bool stopped() const { return writes_.failed(); }

  private:
    struct Slot {
        std::size_t size = 0;      // bytes in the buffer
        std::uint64_t offset = 0;  // where they go in the file
        MemberLedger ledger;
    };
    SlotMemory buffers_;
    std::vector<Slot> slots_;
    DeferredWrites& writes_;
    MemberChecks checks_;
    std::size_t slot_ = 0;        // the chunk being inflated
    std::uint64_t produced_ = 0;  // inflated bytes so far
};

/// Inflates the plaintext, holding back the last block until the padding can be
/// checked. Decompression errors are kept until the end, so that a padding error is
/// reported before them; a member's failed check comes before any other, as inflating
/// stops at the first error, after the members that ended. Inflating stops too when a
/// write failed, which is then reported instead of what inflating would have found.
class InflatingSink {
  public:
    explicit InflatingSink(InflatedOutput& out) : out_(out) {}

    /// `plain` is a whole number of blocks.
    void update(std::span<const std::uint8_t> plain) {
        if (plain.empty()) return;
        if (held_) deliver(last_block_);
        deliver(plain.first(plain.size() - BLOCK_SIZE));
        std::copy(plain.end() - BLOCK_SIZE, plain.end(), last_block_);
        held_ = true;
    }

    /// Strips the padding and ends the stream; throws the first failure but a failed
    /// write, which the caller reports.
    void finish() {
        const std::size_t pad = held_ ? padding_length(last_block_) : 0;
        if (pad == 0) throw CoreError(msg::BAD_PADDING);
        deliver({last_block_, BLOCK_SIZE - pad});
        if (!error_ && !out_.stopped()) {
            try {
                for (bool more = true; more;) {
                    const GzipInflater::Step step = gzip_.finish(out_.room());
                    out_.wrote(step);
                    more = step.written > 0;
                }
            } catch (const CoreError& e) {
                error_ = e.what();
            }
        }
        out_.finish();
        if (out_.stopped()) return;
        if (const char* failure = out_.failure()) error_ = failure;
        if (error_) throw CoreError(msg::DECOMPRESSION_FAILED + *error_);
    }

  private:
    void deliver(std::span<const std::uint8_t> data) {
        // Nothing more when the payload is already known to be bad, or cannot be written.
        if (error_ || out_.stopped()) return;
        try {
            while (!data.empty() && !out_.stopped()) {
                const GzipInflater::Step step = gzip_.inflate(data, out_.room());
                data = data.subspan(step.read);
                out_.wrote(step);
            }
        } catch (const CoreError& e) {
            error_ = e.what();
        }
    }

    InflatedOutput& out_;
    GzipInflater gzip_{GzipInflater::Trailers::reported};
    std::optional<std::string> error_;
    std::uint8_t last_block_[BLOCK_SIZE] = {};
    bool held_ = false;
};

}  // namespace

void decrypt_compressed(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                        AtomicOutput& out, const StillSame& still_same, ProgressShare share) {
    HmacStream mac = container_mac(c, key);
    CiphertextReader reader(c, std::min(c.chunk, CHUNK));
    const std::size_t slots = reader.slots();
    SlotMemory plain(slots, CHUNK);
    std::vector<CbcStream> ciphers;
    for (std::size_t i = 0; i < slots; ++i) {
        ciphers.emplace_back(CbcStream::Direction::decrypt, key, c.iv);
    }
    DeferredWrites writes(out);
    InflatedOutput inflated(slots, writes);
    InflatingSink sink(inflated);

    auto tag = [&](std::size_t s, std::uint64_t) { mac.update(reader.chunk(s)); };
    auto decrypt = [&](std::size_t s, std::uint64_t) {
        reader.decrypt(s, ciphers[s], plain.data(s));
    };
    auto inflate = [&](std::size_t s, std::uint64_t) {
        inflated.start(s);
        sink.update({plain.data(s), reader.chunk(s).size()});
    };
    auto write = [&](std::size_t s, std::uint64_t) { inflated.write(s); };
    using Stage = ChunkFlow::Stage;
    using Prefers = ChunkFlow::Prefers;
    ChunkFlow flow(slots, std::ref(reader),
                   {Stage{tag, 0, true, Prefers::helper}, Stage{decrypt, 0, false, Prefers::none},
                    Stage{inflate, 1u << 1, true, Prefers::caller},
                    Stage{write, 1u << 2, true, Prefers::none}});
    flow.run(reader.progress(context, share));

    if (reader.short_read() || !tags_equal(mac.final(), c.stored_tag) || !still_same()) {
        throw AuthenticationFailed();
    }
    // The last block goes through the first slot's buffer, every slot being free again.
    inflated.start(0);
    sink.finish();
    writes.rethrow();
}

}  // namespace ostrivan::core
