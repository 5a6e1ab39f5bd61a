#include "core/ops/plain_sink.h"

#include <cstring>

#include "core/base/error.h"
#include "core/crypto/crypto.h"

namespace ostrivan::core {

PlainSink::PlainSink(std::size_t slots, std::size_t chunk, std::uint64_t size,
                     DeferredWrites& writes)
    : plain_(slots, chunk, SlotMemory::Wipe::on_release),
      sizes_(slots, 0),
      chunk_(chunk),
      size_(size),
      last_((size - 1) / chunk),
      writes_(writes) {}

PlainSink::~PlainSink() {
    ::explicit_bzero(tail_, sizeof tail_);
}

void PlainSink::take(std::size_t slot, std::uint64_t index, std::size_t size) {
    if (index == last_) {
        size -= BLOCK_SIZE;
        std::memcpy(tail_, plain_.data(slot) + size, BLOCK_SIZE);
    }
    sizes_[slot] = size;
}

void PlainSink::write(std::size_t slot, std::uint64_t index) {
    writes_.write({plain_.data(slot), sizes_[slot]}, index * chunk_);
}

void PlainSink::finish() {
    const std::size_t pad = padding_length(tail_);
    if (pad == 0) throw CoreError(ErrorKind::bad_padding);
    writes_.write({tail_, BLOCK_SIZE - pad}, size_ - BLOCK_SIZE);
}

}  // namespace ostrivan::core
