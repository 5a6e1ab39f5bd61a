#pragma once
// The frame of a container open for reading: the header's check for every reader of a
// container's first bytes (decryption, verification, and the keys derived ahead of a run).

#include <cstdint>

#include "core/format/container.h"
#include "core/io/file_io.h"

namespace ostrivan::core {

/// The frame of the container open as `fd`, `size` bytes long: reads the header and
/// checks it against the size (throws the frame's message).
[[nodiscard]] ContainerLayout read_frame(Fd& fd, std::uint64_t size);

}  // namespace ostrivan::core
