#pragma once
// The read of a compressed container that decrypts, unpads and inflates it.

#include <cstdint>
#include <span>

#include "core/io/file_io.h"
#include "core/ops/file_context.h"
#include "core/ops/opened_container.h"
#include "core/ops/pass_support.h"

namespace ostrivan::core {

/// Decrypts, unpads and inflates a compressed payload of whole blocks into `out` while
/// computing the tag over the same bytes; then the tag, padding and decompression
/// checks, in this order. `out` holds the plaintext only when this returns. A failure of
/// `out` stops the inflating at once and empties `out`; it is reported after the tag
/// and padding checks.
void decrypt_compressed(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                        AtomicOutput& out, const StillSame& still_same, ProgressShare share);

}  // namespace ostrivan::core
