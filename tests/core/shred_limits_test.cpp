// Where secure deletion cannot reach: the file system of each chosen path by its kind,
// the disk under it by its rotational flag (a partition's from its disk), and the one
// warning per file system.

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/messages.h"
#include "core/io/shred_limits.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

using core::ShredLimit;
using core::ShredPlace;

TEST(ShredLimits, FileSystemKindsAndDisks) {
    struct Case {
        std::uint64_t magic;
        std::optional<bool> rotational;
        ShredPlace place;
        const char* text;  // the warning, when there is one
    };
    const std::optional<bool> turns = true, solid = false, unknown = std::nullopt;
    const Case cases[] = {
        {BTRFS_SUPER_MAGIC,
         unknown,
         {"btrfs", ShredLimit::copy_on_write},
         "Files on btrfs (copy-on-write): old copies of the data may survive"},
        // A kind that never writes in place says so, whatever the disk.
        {BTRFS_SUPER_MAGIC, solid, {"btrfs", ShredLimit::copy_on_write}, nullptr},
        {0x2FC12FC1, turns, {"zfs", ShredLimit::copy_on_write}, nullptr},
        {0xCA451A4E, unknown, {"bcachefs", ShredLimit::copy_on_write}, nullptr},
        {OVERLAYFS_SUPER_MAGIC, unknown, {"overlay", ShredLimit::copy_on_write}, nullptr},
        {F2FS_SUPER_MAGIC,
         solid,
         {"f2fs", ShredLimit::log_structured},
         "Files on f2fs (log-structured): old copies of the data may survive"},
        {NILFS_SUPER_MAGIC, turns, {"nilfs2", ShredLimit::log_structured}, nullptr},
        {NFS_SUPER_MAGIC,
         unknown,
         {"nfs", ShredLimit::network},
         "Files on nfs (network): old copies of the data may survive"},
        {CIFS_SUPER_MAGIC, unknown, {"cifs", ShredLimit::network}, nullptr},
        {SMB2_SUPER_MAGIC, unknown, {"smb3", ShredLimit::network}, nullptr},
        {V9FS_MAGIC, unknown, {"9p", ShredLimit::network}, nullptr},
        {FUSE_SUPER_MAGIC,
         unknown,
         {"fuse", ShredLimit::user_space},
         "Files on fuse (user-space file system): old copies of the data may survive"},
        {TMPFS_MAGIC,
         unknown,
         {"tmpfs", ShredLimit::memory},
         "Files on tmpfs (RAM): old copies of the data may survive"},
        // Kinds that write in place: only a solid-state disk under them is a limit.
        {EXT4_SUPER_MAGIC, turns, {"ext4", ShredLimit::none}, nullptr},
        {EXT4_SUPER_MAGIC, unknown, {"ext4", ShredLimit::none}, nullptr},
        {EXT4_SUPER_MAGIC,
         solid,
         {"ext4", ShredLimit::solid_state},
         "Files on ext4 (solid-state disk): old copies of the data may survive"},
        {XFS_SUPER_MAGIC, solid, {"xfs", ShredLimit::solid_state}, nullptr},
        {0x4D44, turns, {"vfat", ShredLimit::none}, nullptr},
        {RAMFS_MAGIC, unknown, {"ramfs", ShredLimit::none}, nullptr},
        // A kind not known: trusted on a disk that turns, not on a solid-state one.
        {0x12345678, turns, {"", ShredLimit::none}, nullptr},
        {0x12345678,
         solid,
         {"", ShredLimit::solid_state},
         "Files on a solid-state disk: old copies of the data may survive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.magic) + " " + c.place.file_system);
        const ShredPlace place = core::classify_file_system(c.magic, c.rotational);
        EXPECT_EQ(place.file_system, c.place.file_system);
        EXPECT_EQ(place.limit, c.place.limit);
        if (c.text) {
            EXPECT_EQ(core::shred_limit_text(place), c.text);
        }
    }
}

/// A /sys of files given by path.
core::SystemFileReader fake_sys(std::map<std::string, std::string> files,
                                std::vector<std::string>* asked = nullptr) {
    return
        [files = std::move(files), asked](const std::string& path) -> std::optional<std::string> {
            if (asked) asked->push_back(path);
            const auto found = files.find(path);
            if (found == files.end()) return std::nullopt;
            return found->second;
        };
}

TEST(ShredLimits, DiskTurnsAsItsQueueSaysAndAPartitionAsItsDisk) {
    const auto sys = fake_sys({
        {"/sys/dev/block/8:0/queue/rotational", "1\n"},  // a hard disk
        {"/sys/dev/block/8:1/partition", "1\n"},         // its partition
        {"/sys/dev/block/8:1/../queue/rotational", "1\n"},
        {"/sys/dev/block/259:0/queue/rotational", "0\n"},  // an NVMe disk
        {"/sys/dev/block/259:1/partition", "1\n"},
        {"/sys/dev/block/259:1/../queue/rotational", "0\n"},
        {"/sys/dev/block/253:0/queue/rotational", "0\n"},   // a mapped device: its own queue
        {"/sys/dev/block/7:0/queue/rotational", "?\n"},     // a flag that is neither
        {"/sys/dev/block/9:1/partition", "1\n"},            // a partition whose disk says nothing
        {"/sys/dev/block/9:2/../queue/rotational", "0\n"},  // no partition: ".." is not its disk
    });
    struct Case {
        unsigned major, minor;
        std::optional<bool> rotates;
    };
    const Case cases[] = {
        {8, 0, true},         {8, 1, true},         {259, 0, false},      {259, 1, false},
        {253, 0, false},      {7, 0, std::nullopt}, {9, 1, std::nullopt}, {9, 2, std::nullopt},
        {0, 45, std::nullopt}};  // btrfs's, tmpfs's: no block device
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        EXPECT_EQ(core::device_rotates(c.major, c.minor, sys), c.rotates);
    }
}

TEST(ShredLimits, OneWarningPerFileSystemOfThePathsThatExist) {
    if (!on_tmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    const TempDir shm("/dev/shm");
    const std::string dir = shm.path().string();
    write_file(dir + "/a", "a");
    write_file(dir + "/b", "b");
    std::vector<std::string> asked;
    const auto sys = fake_sys({}, &asked);

    const auto places = core::shred_limits({dir + "/a", dir + "/missing", dir + "/b", dir}, sys);
    EXPECT_EQ(places, (std::vector<ShredPlace>{{"tmpfs", ShredLimit::memory}}));
    const auto asked_for_all = asked.size();
    asked.clear();
    EXPECT_EQ(core::shred_limits({dir + "/a"}, sys), places);
    // The file system is examined once, however many of the paths lie on it.
    EXPECT_EQ(asked.size(), asked_for_all);
    EXPECT_TRUE(core::shred_limits({dir + "/missing"}, sys).empty());
}

TEST(ShredLimits, TheDiskAskedAboutIsTheOneUnderThePath) {
    TempDir dir;
    write_file(dir / "a", "a");
    struct stat st {};
    struct statfs fs {};
    ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
    ASSERT_EQ(::statfs((dir / "a").c_str(), &fs), 0);
    if (core::classify_file_system(static_cast<std::uint32_t>(fs.f_type), std::nullopt).limit !=
        ShredLimit::none) {
        GTEST_SKIP() << "the temporary folder is on a file system that never writes in place";
    }
    // Only this path's device is solid-state.
    const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                               std::to_string(minor(st.st_dev));
    const auto places =
        core::shred_limits({dir / "a"}, fake_sys({{device + "/queue/rotational", "0\n"}}));
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].limit, ShredLimit::solid_state);
    EXPECT_TRUE(
        core::shred_limits({dir / "a"}, fake_sys({{device + "/queue/rotational", "1\n"}})).empty());
}

}  // namespace
}  // namespace ostrivan::testing
