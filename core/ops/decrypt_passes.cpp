#include "core/ops/decrypt_passes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/flow/chunk_flow.h"
#include "core/flow/slot_memory.h"
#include "core/ops/pass_support.h"

namespace ostrivan::core {
namespace {

using Stage = ChunkFlow::Stage;
using Prefers = ChunkFlow::Prefers;

/// The plaintext of one block, decrypted with `previous` (the block before it, or the
/// IV) as IV.
void decrypt_block(std::span<const std::uint8_t> key, const std::uint8_t* previous,
                   const std::uint8_t* block, std::uint8_t* plain) {
    CbcStream cipher(CbcStream::Direction::decrypt, key, {previous, BLOCK_SIZE});
    if (cipher.update({block, BLOCK_SIZE}, plain) != BLOCK_SIZE) {
        throw CoreError(msg::CIPHER_UPDATE_FAILED);
    }
}

}  // namespace

bool last_block_unpads(Opened& c, std::span<const std::uint8_t> key) {
    const std::uint64_t size = c.layout.ciphertext_size();
    if (size % BLOCK_SIZE != 0) return false;
    std::uint8_t blocks[2 * BLOCK_SIZE];
    std::copy(c.iv, c.iv + BLOCK_SIZE, blocks);
    const bool read =
        size == BLOCK_SIZE
            ? c.fd.read_exact_at({blocks + BLOCK_SIZE, BLOCK_SIZE}, c.layout.ciphertext_offset())
            : c.fd.read_exact_at(blocks, c.layout.tag_offset() - 2 * BLOCK_SIZE);
    if (!read) return false;
    std::uint8_t plain[BLOCK_SIZE];
    decrypt_block(key, blocks, blocks + BLOCK_SIZE, plain);
    return padding_length(plain) != 0;
}

void verify_tag(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                ProgressShare share, bool check_padding) {
    HmacStream mac = container_mac(c, key);
    CiphertextReader reader(c, c.chunk);
    ChunkFlow flow(reader.slots(), std::ref(reader),
                   {Stage{[&](std::size_t s, std::uint64_t) { mac.update(reader.chunk(s)); }, 0,
                          true, Prefers::helper}});
    flow.run(reader.progress(context, share));
    if (reader.short_read() || !tags_equal(mac.final(), c.stored_tag)) {
        throw AuthenticationFailed();
    }
    if (c.layout.ciphertext_size() % BLOCK_SIZE != 0) throw CoreError(msg::NOT_WHOLE_BLOCKS);
    if (check_padding) {
        std::uint8_t plain[BLOCK_SIZE];
        decrypt_block(key, reader.block_before_last(), reader.last_block(), plain);
        if (padding_length(plain) == 0) throw CoreError(msg::BAD_PADDING);
    }
}

void decrypt_in_one_pass(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                         AtomicOutput& out, const StillSame& still_same, ProgressShare share) {
    HmacStream mac = container_mac(c, key);
    CiphertextReader reader(c, c.chunk);
    const std::size_t slots = reader.slots();
    SlotMemory plain(slots, c.chunk);
    std::vector<CbcStream> ciphers;
    for (std::size_t i = 0; i < slots; ++i) {
        ciphers.emplace_back(CbcStream::Direction::decrypt, key, c.iv);
    }
    const std::uint64_t size = c.layout.ciphertext_size();
    const std::uint64_t last = (size - 1) / c.chunk;
    std::uint8_t tail[BLOCK_SIZE] = {};  // the last block, kept back until its padding is known
    DeferredWrites writes(out);

    auto tag = [&](std::size_t s, std::uint64_t) { mac.update(reader.chunk(s)); };
    auto decrypt = [&](std::size_t s, std::uint64_t) {
        reader.decrypt(s, ciphers[s], plain.data(s));
    };
    auto write = [&](std::size_t s, std::uint64_t index) {
        std::size_t n = reader.chunk(s).size();
        if (index == last) {
            n -= BLOCK_SIZE;
            std::memcpy(tail, plain.data(s) + n, BLOCK_SIZE);
        }
        writes.write({plain.data(s), n}, index * c.chunk);
    };
    ChunkFlow flow(slots, std::ref(reader),
                   {Stage{tag, 0, true, Prefers::helper}, Stage{decrypt, 0, false, Prefers::caller},
                    Stage{write, 1u << 1, true, Prefers::none}});
    flow.run(reader.progress(context, share));

    if (reader.short_read() || !tags_equal(mac.final(), c.stored_tag) || !still_same()) {
        throw AuthenticationFailed();
    }
    const std::size_t pad = padding_length(tail);
    if (pad == 0) throw CoreError(msg::BAD_PADDING);
    writes.write({tail, BLOCK_SIZE - pad}, size - BLOCK_SIZE);
    writes.rethrow();
}

}  // namespace ostrivan::core
