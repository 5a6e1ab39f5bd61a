#pragma once
// The reads of an uncompressed container's ciphertext during decryption, each a chunk
// flow over private copies of the file's bytes (the file is never mapped, so what is
// decrypted is exactly what the tag was computed over):
//   - verify_tag: the tag alone, writing nothing (also the first pass wherever the
//     output could only be written under a name);
//   - decrypt_in_one_pass: an uncompressed payload, decrypted and written while the
//     tag is computed over the same bytes.
// Each throws the message of the first check that fails, in the order of the checks.

#include <cstdint>
#include <span>

#include "core/io/file_io.h"
#include "core/ops/file_context.h"
#include "core/ops/opened_container.h"
#include "core/ops/pass_support.h"

namespace ostrivan::core {

/// Decrypts only the last block (with the one before it as IV) and checks its
/// padding. False for about 255 of 256 wrong keys, and for a ciphertext that is not
/// whole blocks; true says nothing about the tag.
[[nodiscard]] bool last_block_unpads(Opened& c, std::span<const std::uint8_t> key);

/// Verifies the tag, writing nothing: the authentication message on a mismatch or a
/// short read; then the decryption message for a ciphertext that is not whole blocks;
/// then, with `check_padding`, the padding message when the last block read is badly
/// padded.
void verify_tag(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                ProgressShare share, bool check_padding);

/// Decrypts an uncompressed payload of whole blocks into `out` while computing the
/// tag over the same bytes. `out` holds the plaintext only when this returns; a
/// failure of `out` is reported after the tag and padding checks.
void decrypt_in_one_pass(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                         AtomicOutput& out, const StillSame& still_same, ProgressShare share);

}  // namespace ostrivan::core
