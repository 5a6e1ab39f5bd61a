#pragma once
// The reads of a container's ciphertext during decryption, each a chunk flow over
// private copies of the file's bytes (the file is never mapped, so what is decrypted
// is exactly what the tag was computed over):
//   - verify_tag: the tag alone, writing nothing;
//   - decrypt_in_one_pass: an uncompressed payload, decrypted and written while the
//     tag is computed over the same bytes;
//   - decrypt_compressed: a compressed payload whose tag was verified, decrypted,
//     inflated and written while the tag is computed again.
// Each throws the message of the first check that fails, in the order of the checks.
// read_frame is the header's check for every reader of a container's first bytes.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <span>

#include "core/crypto/crypto.h"
#include "core/format/container.h"
#include "core/io/file_io.h"
#include "core/ops/file_ops.h"

namespace ostrivan::core {

inline constexpr const char* AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";
inline constexpr const char* BAD_PADDING = "Unpadding failed - file may be corrupted";
inline constexpr const char* NOT_WHOLE_BLOCKS =
    "Decryption failed - ciphertext length is not a multiple of 16";

/// The parts of a container read before the tag check.
struct Opened {
    Fd fd;
    struct stat opened {};  // as it was before anything was read
    ContainerLayout layout;
    nlohmann::json metadata;
    std::uint8_t salt[SALT_SIZE];
    std::uint8_t iv[IV_SIZE];
    Tag stored_tag;
    std::size_t chunk = 0;  // whole blocks; less than the usual chunk for a small container
};

/// The part of the file's progress that a pass covers: fractions from `from` to
/// `from + span`.
struct ProgressShare {
    double from = 0.0;
    double span = 1.0;
};

/// True when the file in hand is still the container that was opened (its size and
/// its name unchanged); asked after the last read.
using StillSame = std::function<bool()>;

/// The frame of the container open as `fd`, `size` bytes long: reads the header and
/// checks it against the size (throws the frame's message).
[[nodiscard]] ContainerLayout read_frame(Fd& fd, std::uint64_t size);

/// The number of PKCS#7 padding bytes that end `block` (16 bytes), or 0 when the
/// padding is invalid.
[[nodiscard]] std::size_t padding_length(const std::uint8_t* block);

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
                         AtomicOutput& out, const StillSame& still_same);

/// Decrypts, unpads and inflates a compressed payload of whole blocks into `out`
/// while computing the tag again; then the padding and decompression checks.
void decrypt_compressed(const FileContext& context, Opened& c, std::span<const std::uint8_t> key,
                        AtomicOutput& out, const StillSame& still_same, ProgressShare share);

}  // namespace ostrivan::core
