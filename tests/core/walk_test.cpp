// The files of a walked folder are reached again at their turn without following a
// link on the way, whatever happened to the tree since the walk, and at any depth.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/batch/batch.h"
#include "core/io/walk.h"
#include "core/ops/encrypt.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

using core::Mode;

/// A folder made and entered one level at a time, deeper than any path may be long, and
/// removed the same way (no path can name its bottom).
class DeepFolder {
  public:
    DeepFolder(const std::string& top, std::size_t levels, std::string level_name)
        : level_(std::move(level_name)) {
        fds_.push_back(::open(top.c_str(), O_RDONLY | O_DIRECTORY));
        for (std::size_t i = 0; i < levels; ++i) {
            EXPECT_EQ(::mkdirat(fds_.back(), level_.c_str(), 0700), 0);
            fds_.push_back(::openat(fds_.back(), level_.c_str(), O_RDONLY | O_DIRECTORY));
        }
    }
    ~DeepFolder() {
        for (const char* name : {"deep.txt", "deep.txt.enc"}) ::unlinkat(fds_.back(), name, 0);
        for (std::size_t i = fds_.size() - 1; i > 0; --i) {
            ::close(fds_[i]);
            ::unlinkat(fds_[i - 1], level_.c_str(), AT_REMOVEDIR);
        }
        ::close(fds_[0]);
    }
    void write(const std::string& name, const std::string& data) const {
        const int fd = ::openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ::close(fd);
    }
    std::string read(const std::string& name) const { return read_below(fds_.back(), name); }

  private:
    std::string level_;
    std::vector<int> fds_;
};

TEST(Walk, FolderSwappedForALinkAfterTheWalkDoesNotRedirectTheWork) {
    for (Mode mode : {Mode::encrypt, Mode::decrypt}) {
        SCOPED_TRACE(mode == Mode::encrypt ? "encrypt" : "decrypt");
        const std::string name = mode == Mode::encrypt ? "f.txt" : "f.txt.enc";
        const std::string verb = mode == Mode::encrypt ? "encrypting " : "decrypting ";
        TempDir dir;
        fs::create_directories(dir / "tree/sub");
        fs::create_directories(dir / "private");
        RecordingContext maker;
        for (const char* folder : {"tree/sub", "private"}) {
            write_file(dir / (std::string(folder) + "/f.txt"), folder);
            if (mode == Mode::decrypt) {
                ASSERT_TRUE(encrypt_path(maker.context, dir / (std::string(folder) + "/f.txt")));
                fs::remove(dir / (std::string(folder) + "/f.txt"));
            }
        }
        fs::permissions(dir / "private", fs::perms::owner_all);
        const auto private_before = list_names(dir / "private");

        RecordingContext rc("correct horse", {false, true});
        rc.on_event = [&](const core::RunEvent& event) {
            if (event.kind != core::EventKind::file_started) return;
            // Listed already: now the folder becomes a link to the private one.
            fs::rename(dir / "tree/sub", dir / "moved");
            fs::create_directory_symlink(dir / "private", dir / "tree/sub");
        };
        const auto done = rc.run({dir / "tree"}, mode);
        EXPECT_EQ(done.failed, 1u);
        EXPECT_EQ(rc.reports, (Reports{{0, "Processing " + name + "..."},
                                       {0, "Error " + verb + name +
                                               ": the folder sub was replaced by a symbolic link"},
                                       {100, "Complete!"}}));
        EXPECT_EQ(list_names(dir / "private"), private_before) << "the private folder was touched";
        EXPECT_EQ(list_names(dir / "moved"), (std::vector<std::string>{name}));
    }
}

TEST(Walk, FileDeeperThanAnyPathRoundTrips) {
    TempDir dir;
    const std::string level(60, 'd');
    const std::size_t levels = 5000 / level.size() + 10;  // well past PATH_MAX (4096)
    fs::create_directory(dir / "tree");
    DeepFolder deep(dir / "tree", levels, level);
    deep.write("deep.txt", "at the bottom");

    RecordingContext rc("correct horse", {false, true});
    auto done = rc.run({dir / "tree"}, Mode::encrypt);
    EXPECT_EQ(done.message, "Successfully processed 1/1 files");
    EXPECT_EQ(deep.read("deep.txt"), "<absent>");
    EXPECT_NE(deep.read("deep.txt.enc"), "<absent>");

    done = rc.run({dir / "tree"}, Mode::decrypt);
    EXPECT_EQ(done.message, "Successfully processed 1/1 files");
    EXPECT_EQ(deep.read("deep.txt"), "at the bottom");
    EXPECT_EQ(rc.reports.front(), (Report{0, "Processing deep.txt..."}));
}

TEST(Walk, PathsThatStandForNoFileSayWhy) {
    TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "empty");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::tuple<std::string, Mode, std::string> cases[] = {
        {dir / "nothere", Mode::encrypt, "no such file or folder"},
        {"", Mode::encrypt, "no such file or folder"},
        {dir / "fifo", Mode::encrypt, "not a regular file or folder"},
        {"/dev/zero", Mode::encrypt, "not a regular file or folder"},
        {dir / "file/", Mode::encrypt, "not a folder"},
        {dir / "file/x", Mode::encrypt, "no such file or folder"},
        {dir / "empty", Mode::decrypt, "no files to process"},
    };
    for (const auto& [path, mode, reason] : cases) {
        SCOPED_TRACE(path);
        core::FileList files;
        EXPECT_EQ(files.add(path, mode), reason);
        EXPECT_TRUE(files.empty());
    }
    // Only containers in the folder, nothing to encrypt.
    TempDir containers;
    write_file(containers / "a.enc", "x");
    core::FileList files;
    EXPECT_EQ(files.add(containers.path().string(), Mode::encrypt), "no files to process");
}

}  // namespace
}  // namespace ostrivan::testing
