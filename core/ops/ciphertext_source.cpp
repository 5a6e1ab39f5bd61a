#include "core/ops/ciphertext_source.h"

#include <algorithm>

#include "core/base/error.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t SLOTS = 8;

/// Enough slots to keep both threads busy; a small file needs fewer.
std::size_t slots_for(std::uint64_t size, std::size_t chunk) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(SLOTS, size / chunk + 2));
}

}  // namespace

CiphertextSource::CiphertextSource(Fd& fd, const ContainerLayout& layout,
                                   std::span<const std::uint8_t> iv, std::size_t chunk)
    : fd_(fd),
      offset_(layout.ciphertext_offset()),
      size_(layout.ciphertext_size()),
      chunk_(chunk),
      buffers_(slots_for(size_, chunk), chunk) {
    sizes_.assign(buffers_.slots(), 0);
    ivs_.resize(buffers_.slots());
    std::copy_n(iv.begin(), BLOCK_SIZE, last_ + BLOCK_SIZE);
}

bool CiphertextSource::operator()(std::size_t slot, std::uint64_t index) {
    const std::uint64_t offset = index * chunk_;
    if (offset >= size_) return false;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size_ - offset));
    std::uint8_t* data = buffers_.data(slot);
    if (!fd_.read_exact_at({data, n}, offset_ + offset)) {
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

void CiphertextSource::decrypt(std::size_t slot, CbcStream& cipher, std::uint8_t* out) const {
    const auto in = chunk(slot);
    cipher.restart({ivs_[slot].data(), BLOCK_SIZE});
    if (cipher.update(in, out) != in.size()) {
        throw CoreError(ErrorKind::cipher_failed);
    }
}

ChunkFlow::Between CiphertextSource::progress(const FileContext& context,
                                              ProgressShare share) const {
    const double size = static_cast<double>(size_);
    const double chunk = static_cast<double>(chunk_);
    return [&context, share, size, chunk](std::uint64_t chunks) {
        context.check_cancelled();
        if (context.fraction && chunks > 0) {
            const double done = std::min(1.0, static_cast<double>(chunks) * chunk / size);
            context.fraction(share.from + share.span * done);
        }
    };
}

}  // namespace ostrivan::core
