#pragma once
// One raw deflate stream at level 9, reused from block to block: each block is
// compressed on its own, primed with the input before it as dictionary. Its memory,
// which holds what it compressed, is wiped before it is freed.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/gzip/wiped_memory.h"

namespace ostrivan::core {

class BlockDeflater {
  public:
    /// `first_room` is the output space the first call to deflate gets for a block; 0
    /// gives what zlib's bound says a block can need. A test gives less, to see that
    /// deflate is called until it leaves room unused.
    explicit BlockDeflater(std::size_t first_room = 0);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    /// Compresses `in` primed with `dictionary` into `out` (replacing what it held);
    /// ends with a sync flush (on a byte boundary), or with the final block when `last`.
    void compress(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> in,
                  bool last, WipedBytes& out);

  private:
    z_stream z_{};
    std::size_t first_room_;
};

}  // namespace ostrivan::core
