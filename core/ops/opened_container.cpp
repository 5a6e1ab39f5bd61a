#include "core/ops/opened_container.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/base/error.h"

namespace ostrivan::core {

ContainerLayout read_frame(Fd& fd, std::uint64_t size) {
    std::uint8_t header[HEADER_SIZE] = {};
    const bool have_header = size >= HEADER_SIZE && fd.read_exact_at(header, 0);
    return check_frame(size, std::span(header, have_header ? HEADER_SIZE : 0));
}

bool starts_like_container(const std::string& path) {
    try {
        Fd fd = FileLocation::of_path(path).open_for_reading();
        std::array<std::uint8_t, MAGIC.size()> first{};
        return fd.read_exact_at(first, 0) && std::equal(first.begin(), first.end(), MAGIC.begin());
    } catch (const CoreError&) {
        return false;
    }
}

}  // namespace ostrivan::core
