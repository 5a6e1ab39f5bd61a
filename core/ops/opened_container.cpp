#include "core/ops/opened_container.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/base/error.h"
#include "core/base/messages.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = IO_CHUNK;  // a multiple of the block size

}  // namespace

ContainerLayout read_frame(Fd& fd, std::uint64_t size) {
    std::uint8_t header[HEADER_SIZE] = {};
    const bool have_header = size >= HEADER_SIZE && fd.read_exact_at(header, 0);
    return check_frame(size, std::span(header, have_header ? HEADER_SIZE : 0));
}

Opened open_container(const FileLocation& file) {
    Opened c;
    c.fd = file.open_for_reading();
    c.opened = c.fd.status();
    c.layout = read_frame(c.fd, static_cast<std::uint64_t>(c.opened.st_size));

    std::string metadata(c.layout.metadata_length, '\0');
    auto* raw = reinterpret_cast<std::uint8_t*>(metadata.data());
    if (!c.fd.read_exact_at({raw, metadata.size()}, c.layout.metadata_offset()) ||
        !c.fd.read_exact_at(c.salt, c.layout.salt_offset()) ||
        !c.fd.read_exact_at(c.iv, c.layout.iv_offset()) ||
        !c.fd.read_exact_at(c.stored_tag, c.layout.tag_offset())) {
        throw CoreError(msg::INCOMPLETE_DATA);
    }
    c.metadata = StoredMetadata::parse(metadata);
    if (c.layout.ciphertext_size() == 0) throw CoreError(msg::NO_ENCRYPTED_DATA);
    // Small containers need no megabyte buffers.
    c.chunk = static_cast<std::size_t>(std::min<std::uint64_t>(
        CHUNK, (c.layout.ciphertext_size() + BLOCK_SIZE) / BLOCK_SIZE * BLOCK_SIZE));
    return c;
}

}  // namespace ostrivan::core
