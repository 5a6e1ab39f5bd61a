#pragma once
// Looks for copies of a secret left in the process's heap memory, or in that of a
// process held still, for the tests that check that a secret's bytes stay where they
// wipe themselves.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::testing {

/// Whether freed memory can be looked at: the sanitizers' allocators keep freed blocks
/// where the scan does not look.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool HEAP_SCAN_WORKS = false;
#else
inline constexpr bool HEAP_SCAN_WORKS = true;
#endif

/// Character `i` of a test secret, given by its position so that a test never writes the
/// secret down whole anywhere (which would be a copy). ASCII, so that its UTF-8 bytes are
/// its characters and its other forms are simple to look for.
inline char secret_char(std::size_t i) {
    return static_cast<char>('!' + (i * 37 + i / 7) % 90);
}
/// Byte `i` of the secret as UTF-8, as UTF-16 and as UCS-4 (both little-endian).
inline std::uint8_t secret_utf8_byte(std::size_t i) {
    return static_cast<std::uint8_t>(secret_char(i));
}
inline std::uint8_t secret_utf16_byte(std::size_t i) {
    return i % 2 ? std::uint8_t{0} : secret_utf8_byte(i / 2);
}
inline std::uint8_t secret_ucs4_byte(std::size_t i) {
    return i % 4 ? std::uint8_t{0} : secret_utf8_byte(i / 4);
}

/// Whether a line of a process's memory map (/proc/PID/maps, NUL-terminated) is memory
/// the scans look at: the heap, and anonymous writable mappings up to 256 MiB (large
/// allocations, other threads' arenas and stacks, the secure heap); its bounds when it
/// is. Allocates nothing.
inline bool heap_region(const char* line, unsigned long& low, unsigned long& high) {
    char perms[5] = {};
    int path_at = 0;
    return std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &low, &high, perms, &path_at) >= 3 &&
           perms[0] == 'r' && perms[1] == 'w' &&
           (line[path_at] == '\0' || std::strcmp(line + path_at, "[heap]") == 0) &&
           high - low <= (256ul << 20);
}

/// Calls `visit(first, last)` for each range of the process's heap memory (heap_region).
/// Allocates nothing, so that it reuses no freed block it is looking at. False when the
/// memory map cannot be read.
template <class Visit>
bool for_each_heap_range(Visit visit) {
    static char maps[1 << 16];
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t length = 0;
    for (ssize_t n; (n = ::read(fd, maps + length, sizeof maps - 1 - length)) > 0;) {
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    maps[length] = '\0';
    for (char* line = maps; *line != '\0';) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) *end = '\0';
        unsigned long low = 0, high = 0;
        if (heap_region(line, low, high)) {
            visit(reinterpret_cast<const std::uint8_t*>(low),
                  reinterpret_cast<const std::uint8_t*>(high));
        }
        if (end == nullptr) break;
        line = end + 1;
    }
    return true;
}

/// Counts the places in the process's heap memory, outside [skip, skip + skip_size),
/// where `size` bytes equal byte_at(from), byte_at(from + 1), ... The secret is given as
/// a function of the position, so that the test never writes it down whole anywhere
/// (which would be a copy). -1 when the memory map cannot be read.
template <class ByteAt>
int copies_in_heap(ByteAt byte_at, std::size_t from, std::size_t size, const std::uint8_t* skip,
                   std::size_t skip_size) {
    int found = 0;
    const bool read = for_each_heap_range([&](const std::uint8_t* p, const std::uint8_t* high) {
        for (const std::uint8_t* stop = high - size; p <= stop; ++p) {
            if (*p != byte_at(from)) continue;
            std::size_t k = 1;
            while (k < size && p[k] == byte_at(from + k)) ++k;
            if (k == size && (p < skip || p >= skip + skip_size)) ++found;
        }
    });
    return read ? found : -1;
}

/// Counts the places in the process's heap memory where `count` UTF-16 units
/// char_at(from), char_at(from + 1), ... lie spread out, one every `stride` bytes for any
/// stride from 4 to 64 (as a list of records with one character each keeps them, such as
/// a text field's undo history), in order or from the last. -1 when the memory map
/// cannot be read.
template <class CharAt>
int spread_copies_in_heap(CharAt char_at, std::size_t from, std::size_t count) {
    constexpr std::size_t MAX_STRIDE = 64;
    const auto unit_at = [](const std::uint8_t* p, char16_t unit) {
        return p[0] == (unit & 0xFF) && p[1] == (unit >> 8);
    };
    int found = 0;
    const bool read = for_each_heap_range([&](const std::uint8_t* p, const std::uint8_t* high) {
        if (static_cast<std::size_t>(high - p) < MAX_STRIDE * count) return;
        for (const std::uint8_t* stop = high - MAX_STRIDE * count; p <= stop; ++p) {
            for (const bool forwards : {true, false}) {
                const auto nth = [&](std::size_t k) {
                    return static_cast<char16_t>(
                        char_at(forwards ? from + k : from + count - 1 - k));
                };
                if (!unit_at(p, nth(0))) continue;
                for (std::size_t stride = 4; stride <= MAX_STRIDE; stride += 2) {
                    std::size_t k = 1;
                    while (k < count && unit_at(p + k * stride, nth(k))) ++k;
                    if (k == count) ++found;
                }
            }
        }
    });
    return read ? found : -1;
}

/// How many times each of `needles` stands in the heap memory of the process `pid`, as
/// copies_in_heap looks at its own: for a process that holds still (stopped by its
/// tracer) and whose memory this one may read (root may). Empty when it cannot be read.
inline std::vector<int> copies_in_process_heap(pid_t pid, const std::vector<std::string>& needles) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream maps(proc + "/maps");
    const int memory = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (!maps || memory < 0) {
        if (memory >= 0) ::close(memory);
        return {};
    }
    std::vector<int> found(needles.size(), 0);
    std::string region;
    for (std::string line; std::getline(maps, line);) {
        unsigned long low = 0, high = 0;
        if (!heap_region(line.c_str(), low, high)) continue;
        region.resize(high - low);
        const ssize_t n = ::pread(memory, region.data(), region.size(), static_cast<off_t>(low));
        if (n <= 0) continue;  // a mapping that went while the map was read
        const std::string_view bytes(region.data(), static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < needles.size(); ++i) {
            for (std::size_t at = bytes.find(needles[i]); at != std::string_view::npos;
                 at = bytes.find(needles[i], at + 1)) {
                ++found[i];
            }
        }
    }
    ::close(memory);
    return found;
}

}  // namespace ostrivan::testing
