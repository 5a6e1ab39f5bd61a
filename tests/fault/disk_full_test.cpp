// A disk that fills up midway through encryption, decryption and secure deletion: a
// small tmpfs mounted for the test (root only), filled to leave a chosen amount free.

#include <fcntl.h>
#include <sys/mount.h>
#undef BLOCK_SIZE  // the kernel's, from <sys/mount.h>; the cipher's is ours
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/container_support.h"
#include "fault_support.h"

namespace ostrivan::testing {
namespace {

constexpr std::size_t MiB = 1 << 20;

class SmallDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
        fs::create_directory(disk_);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_ && ::umount(disk_.c_str()) != 0) ::umount2(disk_.c_str(), MNT_DETACH);
    }

    std::string at(const std::string& name) const { return disk_ + "/" + name; }

    /// Takes all free space but `leave` bytes with a file that is not part of the run.
    void fill_leaving(std::size_t leave) {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(disk_.c_str(), &st), 0);
        const std::size_t free = st.f_bavail * st.f_frsize;
        ASSERT_GT(free, leave);
        const int fd = ::open(at("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(free - leave)), 0);
        ::close(fd);
    }

    void clear() {
        for (const auto& entry : fs::directory_iterator(disk_)) fs::remove_all(entry.path());
    }

    TempDir dir_;
    std::string disk_ = dir_ / "disk";
    bool mounted_ = false;
};

struct WriteCase {
    core::Mode mode;
    std::string faulty, final_name, next, message;
};

TEST_F(SmallDisk, FullDiskFailsTheFileKeepsWhatWasThereAndTheRunGoesOn) {
    const WriteCase cases[] = {
        {core::Mode::encrypt, "big.bin", "big.bin.enc", "small.txt",
         "Error encrypting big.bin: cannot write big.bin.enc: No space left on device"},
        {core::Mode::decrypt, "big.bin.enc", "big.bin", "small.txt.enc",
         "Error decrypting big.bin.enc: cannot write big.bin: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        clear();
        write_pattern_file(at("big.bin"), 3 * MiB);
        write_file(at("small.txt"), "small");
        if (c.mode == core::Mode::decrypt) {
            Recorder maker;
            ASSERT_EQ(maker.run({at("big.bin"), at("small.txt")}, core::Mode::encrypt).message,
                      "Successfully processed 2/2 files");
            fs::remove(at("small.txt"));
        }
        write_file(at(c.final_name), "old file under the final name");
        fill_leaving(3 * MiB / 2);  // the output needs 3 MiB: it fails midway
        const Snapshot before = snapshot(disk_);

        Recorder rec;
        const BatchResult done = rec.run({at(c.faulty), at(c.next)}, c.mode);
        EXPECT_EQ(rec.reports, (Reports{{0, "Processing " + c.faulty + "..."},
                                        {0, c.message},
                                        {50, "Processing " + c.next + "..."},
                                        {100, "Complete!"}}));
        EXPECT_EQ(done.message, "Processed 1/2 files successfully, 1 failed");
        Snapshot after = snapshot(disk_);
        if (c.mode == core::Mode::encrypt) {
            EXPECT_EQ(decrypted_bytes(at("small.txt.enc")), "small");
            after.erase("small.txt.enc");
        } else {
            EXPECT_EQ(read_file(at("small.txt")), "small");
            after.erase("small.txt");
        }
        EXPECT_EQ(after, before) << "only the next file's output may be new";
    }
}

// A container whose stream inflates far beyond the disk: the first failed write stops the
// inflating and gives the space back at once, while the pass ends with the tag alone.
TEST_F(SmallDisk, ADecompressionBombStopsAtTheFirstFailedWriteAndGivesTheSpaceBack) {
    // 256 members of 1 MiB of zeros each (about 1 KiB apiece), then incompressible bytes
    // for more chunks to read, then a member whose CRC is wrong: a pass that went on
    // inflating after the disk was full would end on that member's check.
    const std::string zeros = gzip(std::string(MiB, '\0'));
    std::string payload;
    for (int i = 0; i < 256; ++i) payload += zeros;
    payload += gzip(pattern_bytes(MiB, 4));
    std::string bad = gzip("the last member");
    bad[bad.size() - 8] ^= 1;
    payload += bad;
    write_file(at("bomb.enc"), Sealer::get().container(R"({"compressed": true})", payload));
    fill_leaving(2 * MiB);
    const Snapshot before = snapshot(disk_);

    auto free_bytes = [&] {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(disk_.c_str(), &st), 0);
        return static_cast<std::size_t>(st.f_bavail * st.f_frsize);
    };
    const std::size_t free_before = free_bytes();
    RecordingContext rec;  // the password of the sealed container
    std::size_t free_at_the_end = 0;
    rec.context.fraction = [&](double f) {
        if (f >= 1.0) free_at_the_end = free_bytes();  // the pass's last report
    };
    EXPECT_FALSE(decrypt_path(rec.context, at("bomb.enc")));
    EXPECT_EQ(
        rec.reports,
        (Reports{{0, "Error decrypting bomb.enc: cannot write bomb: No space left on device"}}));
    EXPECT_GE(free_at_the_end + 64 * 1024, free_before)
        << "the disk was still full when the pass ended";
    EXPECT_EQ(snapshot(disk_), before);
    EXPECT_GE(free_bytes() + 64 * 1024, free_before);
}

TEST_F(SmallDisk, FullDiskDuringSecureDeletionWarnsAndTheFileStillSucceeds) {
    // Overwriting a sparse file needs new blocks, so shredding it can fail midway. What
    // it overwrote stays allocated, so the disk is then full: the ordinary file goes first.
    write_file(at("sparse.bin"), "");
    fs::resize_file(at("sparse.bin"), 4 * MiB);
    write_file(at("small.txt"), "small");
    fill_leaving(4 * MiB + 3 * MiB / 2);

    Recorder rec(core::JobOptions{false, true});
    const BatchResult done = rec.run({at("small.txt"), at("sparse.bin")}, core::Mode::encrypt);
    EXPECT_EQ(rec.reports, (Reports{{0, "Processing small.txt..."},
                                    {50, "Processing sparse.bin..."},
                                    {0, "Warning: Could not securely delete sparse.bin"},
                                    {100, "Complete!"}}));
    EXPECT_EQ(done.message, "Processed 2/2 files; not everything asked for was done");

    // The container is complete; the input stays, partly overwritten.
    EXPECT_TRUE(decrypted_bytes(at("sparse.bin.enc")) == std::string(4 * MiB, '\0'));
    struct stat st {};
    ASSERT_EQ(::stat(at("sparse.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(4 * MiB));
    EXPECT_GT(st.st_blocks, 0);
    EXPECT_LT(st.st_blocks * 512, st.st_size) << "the overwrite stopped midway";
    EXPECT_EQ(decrypted_bytes(at("small.txt.enc")), "small");
    EXPECT_EQ(list_names(disk_), (std::vector<std::string>{"filler", "small.txt.enc", "sparse.bin",
                                                           "sparse.bin.enc"}));
}

}  // namespace
}  // namespace ostrivan::testing
