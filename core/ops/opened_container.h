#pragma once
// A container opened for decryption: its frame checked and the fields before the
// ciphertext read. read_frame is the header's check for every reader of a container's
// first bytes.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "core/format/container.h"
#include "core/format/metadata.h"
#include "core/io/file_io.h"

namespace ostrivan::core {

/// The parts of a container read before the tag check.
struct Opened {
    Fd fd;
    struct stat opened {};  // as it was before anything was read
    ContainerLayout layout;
    StoredMetadata metadata;
    std::uint8_t salt[SALT_SIZE];
    std::uint8_t iv[IV_SIZE];
    Tag stored_tag;
    std::size_t chunk = 0;  // whole blocks; less than the usual chunk for a small container
};

/// The frame of the container open as `fd`, `size` bytes long: reads the header and
/// checks it against the size (throws the frame's message).
[[nodiscard]] ContainerLayout read_frame(Fd& fd, std::uint64_t size);

/// Opens the container and reads its frame, metadata, salt, IV and stored tag, in the
/// order of the checks (throws the message of the first that fails).
[[nodiscard]] Opened open_container(const FileLocation& file);

}  // namespace ostrivan::core
