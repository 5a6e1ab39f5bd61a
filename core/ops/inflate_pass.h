#pragma once
// The second read of a compressed container, after its tag was verified.

#include <cstdint>
#include <span>

#include "core/io/file_io.h"
#include "core/ops/file_context.h"
#include "core/ops/opened_container.h"
#include "core/ops/pass_support.h"

namespace ostrivan::core {

/// Decrypts, unpads and inflates a compressed payload of whole blocks into `out`
/// while computing the tag again; then the padding and decompression checks.
void decrypt_compressed(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                        AtomicOutput& out, const StillSame& still_same, ProgressShare share);

}  // namespace ostrivan::core
