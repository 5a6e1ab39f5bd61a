#include "core/io/shred_limits.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>

#include "core/io/file_io.h"

namespace ostrivan::core {
namespace {

// Kinds that linux/magic.h leaves out: their modules live outside the kernel's tree, or
// came after the header.
constexpr std::uint64_t ZFS_MAGIC = 0x2FC12FC1;
constexpr std::uint64_t BCACHEFS_MAGIC = 0xCA451A4E;
constexpr std::uint64_t EXFAT_MAGIC = 0x2011BAB0;
constexpr std::uint64_t NTFS3_MAGIC = 0x7366746E;
constexpr std::uint64_t NTFS_MAGIC = 0x5346544E;
constexpr std::uint64_t VFAT_MAGIC = 0x4D44;
constexpr std::uint64_t JFS_MAGIC = 0x3153464A;

struct Kind {
    std::uint64_t magic;
    const char* name;
    ShredLimit limit;  // `none` for a kind that writes in place
};

constexpr Kind KINDS[] = {
    {BTRFS_SUPER_MAGIC, "btrfs", ShredLimit::copy_on_write},
    {ZFS_MAGIC, "zfs", ShredLimit::copy_on_write},
    {BCACHEFS_MAGIC, "bcachefs", ShredLimit::copy_on_write},
    // A file of a lower layer is copied up before it is written: the lower copy stays.
    {OVERLAYFS_SUPER_MAGIC, "overlay", ShredLimit::copy_on_write},
    {F2FS_SUPER_MAGIC, "f2fs", ShredLimit::log_structured},
    {NILFS_SUPER_MAGIC, "nilfs2", ShredLimit::log_structured},
    {NFS_SUPER_MAGIC, "nfs", ShredLimit::network},
    {SMB_SUPER_MAGIC, "smb", ShredLimit::network},
    {CIFS_SUPER_MAGIC, "cifs", ShredLimit::network},
    {SMB2_SUPER_MAGIC, "smb3", ShredLimit::network},
    {V9FS_MAGIC, "9p", ShredLimit::network},
    {CEPH_SUPER_MAGIC, "ceph", ShredLimit::network},
    {AFS_SUPER_MAGIC, "afs", ShredLimit::network},
    {AFS_FS_MAGIC, "afs", ShredLimit::network},
    {CODA_SUPER_MAGIC, "coda", ShredLimit::network},
    {FUSE_SUPER_MAGIC, "fuse", ShredLimit::user_space},
    {TMPFS_MAGIC, "tmpfs", ShredLimit::memory},
    // Kinds that write in place: named, so that a solid-state disk under them is told
    // with the name the user knows.
    {EXT4_SUPER_MAGIC, "ext4", ShredLimit::none},
    {XFS_SUPER_MAGIC, "xfs", ShredLimit::none},
    {VFAT_MAGIC, "vfat", ShredLimit::none},
    {EXFAT_MAGIC, "exfat", ShredLimit::none},
    {NTFS3_MAGIC, "ntfs3", ShredLimit::none},
    {NTFS_MAGIC, "ntfs", ShredLimit::none},
    {JFS_MAGIC, "jfs", ShredLimit::none},
    // ramfs is never swapped out: overwriting its pages leaves nothing behind.
    {RAMFS_MAGIC, "ramfs", ShredLimit::none},
};

std::optional<bool> rotational_flag(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    if ((*text)[0] == '1') return true;
    if ((*text)[0] == '0') return false;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> read_system_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    std::array<char, 64> buffer{};
    ssize_t n;
    do {
        n = ::read(fd.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

ShredPlace classify_file_system(std::uint64_t magic, std::optional<bool> rotational) {
    const auto kind = std::find_if(std::begin(KINDS), std::end(KINDS),
                                   [magic](const Kind& k) { return k.magic == magic; });
    ShredPlace place;
    if (kind != std::end(KINDS)) {
        place.file_system = kind->name;
        place.limit = kind->limit;
    }
    // Whatever writes in place on a solid-state disk is remapped by the disk itself.
    if (place.limit == ShredLimit::none && rotational == false) {
        place.limit = ShredLimit::solid_state;
    }
    return place;
}

std::optional<bool> device_rotates(unsigned major, unsigned minor, const SystemFileReader& read) {
    const std::string device =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    if (auto own = rotational_flag(read(device + "/queue/rotational"))) return own;
    // A partition's entry lies in its disk's folder: ".." after the link is the disk.
    if (!read(device + "/partition")) return std::nullopt;
    return rotational_flag(read(device + "/../queue/rotational"));
}

std::vector<ShredPlace> shred_limits(const std::vector<std::string>& paths,
                                     const SystemFileReader& read) {
    std::vector<ShredPlace> places;
    std::vector<dev_t> examined;  // one entry per file system, however many paths
    for (const auto& path : paths) {
        struct stat st {};
        struct statfs fs {};
        if (::stat(path.c_str(), &st) != 0 || ::statfs(path.c_str(), &fs) != 0) continue;
        if (std::find(examined.begin(), examined.end(), st.st_dev) != examined.end()) continue;
        examined.push_back(st.st_dev);
        const ShredPlace place =
            // The kinds are 32-bit numbers, whatever the width of the field.
            classify_file_system(static_cast<std::uint32_t>(fs.f_type),
                                 device_rotates(::major(st.st_dev), ::minor(st.st_dev), read));
        if (place.limit != ShredLimit::none &&
            std::find(places.begin(), places.end(), place) == places.end()) {
            places.push_back(place);
        }
    }
    return places;
}

}  // namespace ostrivan::core
