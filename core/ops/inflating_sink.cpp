#include "core/ops/inflating_sink.h"

#include <algorithm>
#include <cstring>

#include "core/base/error.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t INFLATED_PER_SLOT = 1 << 20;

}  // namespace

InflatingSink::InflatingSink(std::size_t slots, std::size_t chunk, DeferredWrites* writes)
    : plain_(slots, chunk, SlotMemory::Wipe::on_release),
      inflated_(slots, INFLATED_PER_SLOT, SlotMemory::Wipe::on_release),
      slots_(slots),
      writes_(writes) {}

InflatingSink::~InflatingSink() {
    ::explicit_bzero(last_block_, sizeof last_block_);
}

void InflatingSink::take(std::size_t slot, std::uint64_t, std::size_t size) {
    start(slot);
    if (size == 0) return;
    // Whole blocks: all but the last go on at once, the last after the next chunk.
    const std::span<const std::uint8_t> plain{plain_.data(slot), size};
    if (held_) deliver(last_block_);
    deliver(plain.first(size - BLOCK_SIZE));
    std::copy(plain.end() - BLOCK_SIZE, plain.end(), last_block_);
    held_ = true;
}

void InflatingSink::write(std::size_t slot, std::uint64_t) {
    const Slot& s = slots_[slot];
    const std::span<const std::uint8_t> data{inflated_.data(slot), s.size};
    checks_.add(s.ledger, data);
    put(data, s.offset);
}

void InflatingSink::finish() {
    // The last block goes through the first slot's buffer, every slot being free again.
    start(0);
    const std::size_t pad = held_ ? padding_length(last_block_) : 0;
    if (pad == 0) throw CoreError(ErrorKind::bad_padding);
    deliver({last_block_, BLOCK_SIZE - pad});
    if (!error_ && !stopped()) {
        try {
            for (bool more = true; more;) {
                const GzipInflater::Step step = gzip_.finish(room());
                wrote(step);
                more = step.written > 0;
            }
        } catch (const CoreError& e) {
            error_ = e.failure().detail;
        }
    }
    write(slot_, 0);
    if (stopped()) return;
    if (const char* failure = checks_.failure()) error_ = failure;
    if (error_) throw CoreError(ErrorKind::decompression_failed, {}, *error_);
}

void InflatingSink::start(std::size_t slot) {
    slot_ = slot;
    slots_[slot].size = 0;
    slots_[slot].offset = produced_;
    slots_[slot].ledger.clear();
}

std::span<std::uint8_t> InflatingSink::room() {
    Slot& s = slots_[slot_];
    if (s.size == INFLATED_PER_SLOT) {
        s.ledger.settle({inflated_.data(slot_), s.size});
        put({inflated_.data(slot_), s.size}, s.offset);
        s.offset += s.size;
        s.size = 0;
    }
    return {inflated_.data(slot_) + s.size, INFLATED_PER_SLOT - s.size};
}

void InflatingSink::wrote(const GzipInflater::Step& step) {
    Slot& s = slots_[slot_];
    s.size += step.written;
    produced_ += step.written;
    if (step.member_end) s.ledger.member_end(s.size, *step.member_end);
}

void InflatingSink::deliver(std::span<const std::uint8_t> data) {
    if (error_ || stopped()) return;
    try {
        while (!data.empty() && !stopped()) {
            const GzipInflater::Step step = gzip_.inflate(data, room());
            data = data.subspan(step.read);
            wrote(step);
        }
    } catch (const CoreError& e) {
        error_ = e.failure().detail;
    }
}

void InflatingSink::put(std::span<const std::uint8_t> data, std::uint64_t offset) {
    if (writes_ != nullptr) writes_->write(data, offset);
}

}  // namespace ostrivan::core
