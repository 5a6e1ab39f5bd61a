#include "core/ops/pass_support.h"

#include <algorithm>

#include "core/base/error.h"
#include "core/base/messages.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t SLOTS = 8;

/// Enough slots to keep both threads busy; a small file needs fewer.
std::size_t slots_for(const Opened& c, std::size_t chunk) {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(SLOTS, c.layout.ciphertext_size() / chunk + 2));
}

}  // namespace

HmacStream container_mac(const Opened& c, std::span<const std::uint8_t> key) {
    HmacStream mac(key);
    mac.update(c.salt);
    mac.update(c.iv);
    return mac;
}

CiphertextReader::CiphertextReader(Opened& c, std::size_t chunk)
    : c_(c), chunk_(chunk), buffers_(slots_for(c, chunk), chunk) {
    sizes_.assign(buffers_.slots(), 0);
    ivs_.resize(buffers_.slots());
    std::copy(c.iv, c.iv + BLOCK_SIZE, last_ + BLOCK_SIZE);
}

bool CiphertextReader::operator()(std::size_t slot, std::uint64_t index) {
    const std::uint64_t size = c_.layout.ciphertext_size();
    const std::uint64_t offset = index * chunk_;
    if (offset >= size) return false;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size - offset));
    std::uint8_t* data = buffers_.data(slot);
    if (!c_.fd.read_exact_at({data, n}, c_.layout.ciphertext_offset() + offset)) {
        short_read_ = true;
        return false;
    }
    sizes_[slot] = n;
    std::copy(last_ + BLOCK_SIZE, last_ + 2 * BLOCK_SIZE, ivs_[slot].begin());
    // Chunks are whole blocks, except the last of a ciphertext that is not.
    if (n >= 2 * BLOCK_SIZE) {
        std::copy(data + n - 2 * BLOCK_SIZE, data + n, last_);
    } else if (n == BLOCK_SIZE) {
        std::copy(last_ + BLOCK_SIZE, last_ + 2 * BLOCK_SIZE, last_);
        std::copy(data, data + n, last_ + BLOCK_SIZE);
    }
    return true;
}

void CiphertextReader::decrypt(std::size_t slot, CbcStream& cipher, std::uint8_t* out) const {
    const auto in = chunk(slot);
    cipher.restart({iv(slot), BLOCK_SIZE});
    if (cipher.update(in, out) != in.size()) {
        throw CoreError(msg::CIPHER_UPDATE_FAILED);
    }
}

ChunkFlow::Between CiphertextReader::progress(const FileContext& context,
                                              ProgressShare share) const {
    const double size = static_cast<double>(c_.layout.ciphertext_size());
    const double chunk = static_cast<double>(chunk_);
    return [&context, share, size, chunk](std::uint64_t chunks) {
        context.check_cancelled();
        if (context.fraction && chunks > 0) {
            const double done = std::min(1.0, static_cast<double>(chunks) * chunk / size);
            context.fraction(share.from + share.span * done);
        }
    };
}

void DeferredWrites::write(std::span<const std::uint8_t> data, std::uint64_t offset) {
    if (data.empty()) return;
    std::string failure;
    {
        std::shared_lock lock(mutex_);
        if (failed_.load()) return;
        try {
            out_.write_at(data, offset);
            return;
        } catch (const CoreError& e) {
            failure = e.what();
        }
    }
    std::lock_guard lock(mutex_);
    if (failed_.load()) return;
    error_ = std::move(failure);
    failed_ = true;
    out_.discard();
}

void DeferredWrites::rethrow() const {
    std::shared_lock lock(mutex_);
    if (error_) throw CoreError(*error_);
}

}  // namespace ostrivan::core
