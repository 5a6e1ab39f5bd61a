#include "core/format/container.h"

#include <cstring>

#include "core/base/error.h"

namespace ostrivan::core {

std::string encode_header(std::string_view metadata) {
    std::string header(MAGIC);
    auto length = static_cast<std::uint32_t>(metadata.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        header += static_cast<char>((length >> shift) & 0xFF);
    }
    header += metadata;
    return header;
}

ContainerLayout check_frame(std::uint64_t file_size, std::span<const std::uint8_t> first_bytes) {
    if (file_size < MIN_CONTAINER_SIZE || first_bytes.size() < HEADER_SIZE) {
        throw CoreError(ErrorKind::file_too_short);
    }
    if (std::memcmp(first_bytes.data(), MAGIC.data(), MAGIC.size()) != 0) {
        throw CoreError(ErrorKind::not_a_container);
    }
    ContainerLayout layout;
    layout.file_size = file_size;
    for (std::size_t i = MAGIC.size(); i < HEADER_SIZE; ++i) {
        layout.metadata_length = (layout.metadata_length << 8) | first_bytes[i];
    }
    if (layout.metadata_length > MAX_METADATA_LENGTH ||
        layout.metadata_length < MIN_METADATA_LENGTH) {
        throw CoreError(ErrorKind::bad_metadata_length);
    }
    if (file_size < HEADER_SIZE + std::uint64_t{layout.metadata_length} + FIXED_FIELDS_SIZE) {
        throw CoreError(ErrorKind::incomplete_data);
    }
    return layout;
}

}  // namespace ostrivan::core
