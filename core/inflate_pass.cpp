// The second read of a compressed container, after its tag was verified: the tag is
// computed again while the ciphertext is decrypted, unpadded, inflated and written.
// Inflating is serial and the slowest step, so it prefers the calling thread; the
// helper takes the tag, and decryption and writing go to whichever thread is free.

#include <algorithm>
#include <optional>
#include <vector>

#include "core/decrypt_passes.h"
#include "core/error.h"
#include "core/gzip_stream.h"
#include "core/pass_support.h"
#include "core/slot_memory.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = 256 * 1024;  // a multiple of the block size
constexpr std::size_t INFLATED_PER_CHUNK = 4 * CHUNK;

/// Inflates the plaintext, holding back the last block until the padding can be
/// checked. Decompression errors are kept until the end, so that a padding error is
/// reported before them.
class InflatingSink {
  public:
    explicit InflatingSink(ByteSink out) : gzip_(std::move(out)) {}

    /// `plain` is a whole number of blocks.
    void update(std::span<const std::uint8_t> plain) {
        if (plain.empty()) return;
        if (held_) deliver(last_block_);
        deliver(plain.first(plain.size() - BLOCK_SIZE));
        std::copy(plain.end() - BLOCK_SIZE, plain.end(), last_block_);
        held_ = true;
    }

    /// Strips the padding and ends the stream; throws the first failure.
    void finish() {
        const std::size_t pad = held_ ? padding_length(last_block_) : 0;
        if (pad == 0) throw CoreError(BAD_PADDING);
        deliver({last_block_, BLOCK_SIZE - pad});
        if (!error_) {
            try {
                gzip_.finish();
            } catch (const CoreError& e) {
                error_ = e.what();
            }
        }
        if (error_) throw CoreError("Decompression failed - " + *error_);
    }

  private:
    void deliver(std::span<const std::uint8_t> data) {
        if (error_) return;  // the payload is already known to be bad
        try {
            gzip_.update(data);
        } catch (const CoreError& e) {
            error_ = e.what();
        }
    }

    GzipDecompressor gzip_;
    std::optional<std::string> error_;
    std::uint8_t last_block_[BLOCK_SIZE] = {};
    bool held_ = false;
};

/// The inflated output of one chunk, written by the write stage at `offset`; what
/// does not fit is written at once by the inflating thread.
struct Inflated {
    std::vector<std::uint8_t> data;
    std::uint64_t offset = 0;
};

}  // namespace

void decrypt_compressed(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                        AtomicOutput& out, const StillSame& still_same, ProgressShare share) {
    HmacStream mac = container_mac(c, key);
    CiphertextReader reader(c, std::min(c.chunk, CHUNK));
    const std::size_t slots = reader.slots();
    SlotMemory plain(slots, CHUNK);
    std::vector<CbcStream> ciphers;
    std::vector<Inflated> inflated(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        ciphers.emplace_back(CbcStream::Direction::decrypt, key, c.iv);
        inflated[i].data.reserve(INFLATED_PER_CHUNK);
    }
    DeferredWrites writes(out);
    Inflated* target = nullptr;  // where inflated bytes go; none after the last chunk
    std::uint64_t produced = 0;  // inflated bytes so far
    InflatingSink sink([&](std::span<const std::uint8_t> data) {
        if (target && target->data.size() + data.size() > target->data.capacity()) {
            writes.write(target->data, target->offset);
            target->offset += target->data.size();
            target->data.clear();
        }
        if (target && data.size() <= target->data.capacity()) {
            target->data.insert(target->data.end(), data.begin(), data.end());
        } else {
            writes.write(data, target ? target->offset : produced);
            if (target) target->offset += data.size();
        }
        if (!target) produced += data.size();
    });

    auto tag = [&](std::size_t s, std::uint64_t) { mac.update(reader.chunk(s)); };
    auto decrypt = [&](std::size_t s, std::uint64_t) {
        reader.decrypt(s, ciphers[s], plain.data(s));
    };
    auto inflate = [&](std::size_t s, std::uint64_t) {
        target = &inflated[s];
        target->data.clear();
        target->offset = produced;
        sink.update({plain.data(s), reader.chunk(s).size()});
        produced = target->offset + target->data.size();
        target = nullptr;
    };
    auto write = [&](std::size_t s, std::uint64_t) {
        writes.write(inflated[s].data, inflated[s].offset);
    };
    using Stage = ChunkFlow::Stage;
    using Prefers = ChunkFlow::Prefers;
    ChunkFlow flow(slots, std::ref(reader),
                   {Stage{tag, 0, true, Prefers::helper}, Stage{decrypt, 0, false, Prefers::none},
                    Stage{inflate, 1u << 1, true, Prefers::caller},
                    Stage{write, 1u << 2, true, Prefers::none}});
    flow.run(reader.progress(context, share));

    if (reader.short_read() || !tags_equal(mac.final(), c.stored_tag) || !still_same()) {
        throw CoreError(AUTH_FAILED);
    }
    sink.finish();
    writes.rethrow();
}

}  // namespace ostrivan::core
