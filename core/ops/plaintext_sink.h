#pragma once
// Where a read that decrypts puts each chunk's plaintext.

#include <cstddef>
#include <cstdint>

#include "core/flow/chunk_flow.h"

namespace ostrivan::core {

/// The stages of a read that decrypts are the same whatever becomes of the plaintext:
/// each chunk is decrypted into the sink's buffer for its slot (in any order), handed to
/// `take` (one chunk at a time, in order, on the calling thread by preference), then to
/// `write` (in order, on whichever thread is free). `finish` comes after the last chunk,
/// once the checks that precede it have passed. A sink keeps its slots' plaintext in
/// memory that is wiped when released.
class PlaintextSink {
  public:
    virtual ~PlaintextSink() = default;

    /// The thread decryption prefers: none when `take` is the slow step and keeps the
    /// calling thread to itself.
    [[nodiscard]] virtual ChunkFlow::Prefers decrypt_prefers() const = 0;
    /// The buffer of `slot` (room for a whole chunk) the chunk in it is decrypted into.
    [[nodiscard]] virtual std::uint8_t* buffer(std::size_t slot) = 0;
    /// Chunk `index`, `size` bytes, decrypted into `slot`'s buffer.
    virtual void take(std::size_t slot, std::uint64_t index, std::size_t size) = 0;
    /// Writes what `take` made of chunk `index`.
    virtual void write(std::size_t slot, std::uint64_t index) = 0;
    /// After the last chunk: strips the padding (the padding message when it is bad) and
    /// ends the stream; throws the first failure but that of a write, which the sink's
    /// writes report.
    virtual void finish() = 0;
};

}  // namespace ostrivan::core
