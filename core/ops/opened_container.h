#pragma once
// The frame of a container open for reading: the header's check for every reader of a
// container's first bytes (decryption, verification, and the keys derived ahead of a run),
// and the guess of the window, before any run, that a chosen file is a container.

#include <cstdint>
#include <string>

#include "core/format/container.h"
#include "core/io/file_io.h"

namespace ostrivan::core {

/// The frame of the container open as `fd`, `size` bytes long: reads the header and
/// checks it against the size (throws the frame's message).
[[nodiscard]] ContainerLayout read_frame(Fd& fd, std::uint64_t size);

/// Whether the file at `path` begins like a container: a regular file whose first bytes
/// are the magic (the rest of the frame is left to decryption to check). It is opened as
/// a run opens its inputs, so a FIFO never blocks it and another user's link is not
/// followed. False when it cannot be opened or read.
[[nodiscard]] bool starts_like_container(const std::string& path);

}  // namespace ostrivan::core
