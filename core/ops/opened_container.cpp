#include "core/ops/opened_container.h"

#include <span>

namespace ostrivan::core {

ContainerLayout read_frame(Fd& fd, std::uint64_t size) {
    std::uint8_t header[HEADER_SIZE] = {};
    const bool have_header = size >= HEADER_SIZE && fd.read_exact_at(header, 0);
    return check_frame(size, std::span(header, have_header ? HEADER_SIZE : 0));
}

}  // namespace ostrivan::core
