// The batch: which files a chosen path stands for, and the reports of a run.

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "container_support.h"
#include "core/batch/batch.h"
#include "core_support.h"
#include "process_support.h"

namespace ostrivan::testing {
namespace {

using core::Mode;
using Names = std::vector<std::string>;
using Report = std::pair<int, std::string>;

/// A folder with hidden entries, nested folders, links of every kind and a FIFO.
class Tree : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"sub", "sub/deep", "sub/.hidden_dir"}) {
            fs::create_directory(dir / folder);
        }
        for (const char* file : {"a.txt", ".hidden", "b.enc", "C.ENC", "sub/deep/d.txt",
                                 "sub/deep/e.enc", "sub/.hidden_dir/f.txt"}) {
            write_file(dir / file, file);
        }
        fs::create_symlink("a.txt", dir / "file_link");
        fs::create_symlink("b.enc", dir / "enc_link.enc");
        fs::create_symlink("sub", dir / "dir_link");
        fs::create_symlink("..", dir / "sub/up");  // a loop, were it followed
        fs::create_symlink("nowhere", dir / "dangling");
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    }

    /// process_path's result relative to the tree, sorted (the walk has no fixed order).
    Names walk(const std::string& relative, Mode mode) const {
        const std::string root = dir.path().string() + "/";
        Names names;
        for (const auto& path : listed_paths(dir / relative, mode)) {
            EXPECT_EQ(path.rfind(root, 0), 0u) << path;
            names.push_back(path.substr(std::min(root.size(), path.size())));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

TEST_F(Tree, FolderWalkFiltersOnTheSuffixCaseSensitively) {
    EXPECT_EQ(walk(".", Mode::encrypt), (Names{"./.hidden", "./C.ENC", "./a.txt", "./file_link",
                                               "./sub/.hidden_dir/f.txt", "./sub/deep/d.txt"}));
    EXPECT_EQ(walk(".", Mode::decrypt), (Names{"./b.enc", "./enc_link.enc", "./sub/deep/e.enc"}));
}

TEST_F(Tree, ChosenPathIsTakenWhateverItsName) {
    const std::tuple<const char*, Mode, Names> cases[] = {
        {"a.txt", Mode::decrypt, {"a.txt"}},
        {"b.enc", Mode::encrypt, {"b.enc"}},
        {"C.ENC", Mode::decrypt, {"C.ENC"}},
        {"file_link", Mode::encrypt, {"file_link"}},
        {"dir_link", Mode::encrypt, {"dir_link/.hidden_dir/f.txt", "dir_link/deep/d.txt"}},
        {"fifo", Mode::encrypt, {}},
        {"dangling", Mode::encrypt, {}},
        {"missing", Mode::decrypt, {}},
    };
    for (const auto& [path, mode, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(walk(path, mode), expected);
    }
    EXPECT_TRUE(listed_paths("", Mode::encrypt).empty());
}

TEST_F(Tree, UnreadableFolderIsLeftOutAndReportedWithItsReason) {
    // Root reads folders whatever their mode: the walk runs as another user then.
    give_to_unprivileged(dir.path());
    fs::permissions(dir / "sub/deep", fs::perms::none);
    const std::optional<std::string> seen = where_permissions_hold([&] {
        core::FileList files;
        std::string text = "nothing because: " + files.add(dir / "sub", Mode::encrypt) + "\n";
        for (std::size_t i = 0; i < files.size(); ++i) text += files.display(files[i]) + "\n";
        for (const auto& folder : files.skipped()) {
            text += "skipped " + folder.path + "\n" + folder.reason + "\n";
        }
        for (const auto& folder : files.unread()) text += "unread " + folder.path + "\n";
        // A file chosen inside it is there, and cannot be reached.
        core::FileList inside;
        text += "inside: " + inside.add(dir / "sub/deep/d.txt", Mode::encrypt) + "\n";
        return text;
    });
    ASSERT_TRUE(seen.has_value()) << "the walk could not run as another user";
    std::vector<std::string> lines;
    std::istringstream text(*seen);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // The folder's files are left as they are, the folder is named, and why.
    ASSERT_EQ(lines.size(), 5u) << *seen;
    EXPECT_EQ(lines[0], "nothing because: ");
    EXPECT_EQ(lines[1], dir / "sub/.hidden_dir/f.txt");
    EXPECT_EQ(lines[2], "skipped " + (dir / "sub/deep"));
    EXPECT_NE(lines[3].find("Permission denied"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "inside: permission denied");
}

/// Runs batches with a recording context, counting the pauses between files.
struct Batch {
    explicit Batch(core::JobOptions options = {}) : rc("correct horse", options) {
        rc.pause = [this] { ++pauses; };
    }
    BatchResult run(const Names& files, Mode mode) { return rc.run(files, mode); }
    RecordingContext rc;
    int pauses = 0;
};

void expect_completion(const BatchResult& got, bool success, const std::string& message) {
    EXPECT_EQ(got.success, success);
    EXPECT_EQ(got.message, message);
}

TEST(Batch, PercentIsTheTruncatedDoubleQuotient) {
    const std::tuple<std::size_t, std::size_t, int> cases[] = {
        {0, 1, 0},  {0, 3, 0},  {1, 3, 33},    {2, 3, 66},    {1, 7, 14},
        {6, 7, 85}, {1, 2, 50}, {29, 100, 28}, {57, 100, 56}, {99, 100, 99}};
    for (const auto& [index, total, percent] : cases) {
        EXPECT_EQ(core::batch_percent(index, total), percent) << index << "/" << total;
    }
    // Within a file, as the progress model counts it: the file's share added to its index.
    const std::tuple<std::size_t, std::size_t, double, int> within[] = {
        {1, 4, 0.5, 37}, {2, 3, 0.999, 99}, {2, 3, 1.0, 100}, {0, 8, 0.5, 6}, {0, 0, 0.5, 0}};
    for (const auto& [index, total, share, percent] : within) {
        EXPECT_EQ(core::batch_percent(index, total, share), percent)
            << index << "/" << total << " and " << share;
    }
}

TEST(Batch, CompressionAskedWithDecryptionOrVerificationIsIgnored) {
    TempDir dir;
    write_file(dir / "a.txt", "alpha alpha alpha");
    Batch sealing(core::JobOptions{true, false});
    expect_completion(sealing.run({dir / "a.txt"}, Mode::encrypt), true,
                      "Successfully processed 1/1 files");
    fs::remove(dir / "a.txt");
    const std::pair<Mode, const char*> cases[] = {
        {Mode::verify, "Verified 1/1 containers"},
        {Mode::decrypt, "Successfully processed 1/1 files"}};
    for (const auto& [mode, completion] : cases) {
        SCOPED_TRACE(completion);
        Batch batch(core::JobOptions{true, false});
        expect_completion(batch.run({dir / "a.txt.enc"}, mode), true, completion);
    }
    EXPECT_EQ(read_file(dir / "a.txt"), "alpha alpha alpha");
}

TEST(Batch, OneFileAndThreeFilesReportEachStepThenComplete) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(dir / name, name);
    Batch one;
    expect_completion(one.run({dir / "a.txt"}, Mode::encrypt), true,
                      "Successfully processed 1/1 files");
    EXPECT_EQ(one.rc.reports,
              (std::vector<Report>{{0, "Processing a.txt..."}, {100, "Complete!"}}));
    EXPECT_EQ(one.pauses, 1);

    Batch three;
    expect_completion(three.run({dir / "a.txt", dir / "b.txt", dir / "c.txt"}, Mode::encrypt), true,
                      "Successfully processed 3/3 files");
    EXPECT_EQ(three.rc.reports, (std::vector<Report>{{0, "Processing a.txt..."},
                                                     {33, "Processing b.txt..."},
                                                     {66, "Processing c.txt..."},
                                                     {100, "Complete!"}}));
    EXPECT_EQ(three.pauses, 3);
    EXPECT_EQ(list_names(dir.path()),
              (Names{"a.txt", "a.txt.enc", "b.txt", "b.txt.enc", "c.txt", "c.txt.enc"}));
}

TEST(Batch, NothingToProcessEndsWithoutProgressReports) {
    TempDir dir;
    fs::create_directory(dir / "containers");
    write_file(dir / "containers/x.enc", "x");
    fs::create_directory(dir / "plain");
    write_file(dir / "plain/x.txt", "x");
    const std::pair<Names, Mode> cases[] = {{{dir / "containers"}, Mode::encrypt},
                                            {{dir / "plain"}, Mode::decrypt},
                                            {{dir / "missing"}, Mode::encrypt},
                                            {{}, Mode::decrypt}};
    for (const auto& [files, mode] : cases) {
        Batch batch;
        expect_completion(batch.run(files, mode), false,
                          "No files to process. Check if folder contains valid files.");
        EXPECT_TRUE(batch.rc.reports.empty());
    }
}

TEST(Batch, FailedFilesAreCountedAndTheRunGoesOn) {
    TempDir dir;
    for (const char* name : {"c1.enc", "c2.enc", "c3.enc"}) {
        write_file(dir / name, Sealer::get().container(R"({"compressed": false})", name));
    }
    write_file(dir / "junk.enc", "OSV1");
    write_file(dir / "plain.bin", std::string(60, 'p'));
    Batch batch;
    const Names files = {dir / "c1.enc", dir / "junk.enc", dir / "c2.enc", dir / "plain.bin",
                         dir / "c3.enc"};
    expect_completion(batch.run(files, Mode::decrypt), true,
                      "Processed 3/5 files successfully, 2 failed");
    EXPECT_EQ(batch.rc.reports,
              (std::vector<Report>{
                  {0, "Processing c1.enc..."},
                  {20, "Processing junk.enc..."},
                  {0, "Error decrypting junk.enc: File too short - not a valid encrypted file"},
                  {40, "Processing c2.enc..."},
                  {60, "Processing plain.bin..."},
                  {0, "Error decrypting plain.bin: Invalid file format - not an Ostrivan file"},
                  {80, "Processing c3.enc..."},
                  {100, "Complete!"}}));
    EXPECT_EQ(read_file(dir / "c2"), "c2.enc");

    Batch all_fail;
    expect_completion(all_fail.run({dir / "junk.enc", dir / "junk.enc"}, Mode::decrypt), true,
                      "Processed 0/2 files successfully, 2 failed");
}

TEST(Batch, FolderAndAFileInsideItProcessTheFileTwice) {
    for (bool shred : {false, true}) {
        SCOPED_TRACE(shred ? "with shred_original" : "without shred_original");
        TempDir dir;
        fs::create_directory(dir / "box");
        write_file(dir / "box/f.txt", "f");
        Batch batch({false, shred});
        const auto completion = batch.run({dir / "box", dir / "box/f.txt"}, Mode::encrypt);
        // The list is complete before the first file: the new container is not picked up.
        std::vector<Report> expected = {{0, "Processing f.txt..."}, {50, "Processing f.txt..."}};
        if (shred)
            expected.emplace_back(
                0, "Error encrypting f.txt: cannot open f.txt: No such file or directory");
        expected.emplace_back(100, "Complete!");
        EXPECT_EQ(batch.rc.reports, expected);
        expect_completion(completion, true,
                          shred ? "Processed 1/2 files successfully, 1 failed"
                                : "Successfully processed 2/2 files");
        EXPECT_EQ(list_names(dir / "box"),
                  (shred ? Names{"f.txt.enc"} : Names{"f.txt", "f.txt.enc"}));
    }
}

TEST(Batch, StopRequestIsHonouredBeforeTheNextFile) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "b.txt", "b");
    Batch batch;
    batch.rc.on_event = [&](const core::RunEvent& event) {
        if (event.kind == core::EventKind::file_done) batch.rc.stop = true;
    };
    const auto completion = batch.run({dir / "a.txt", dir / "b.txt"}, Mode::encrypt);
    EXPECT_FALSE(completion.success);
    EXPECT_EQ(completion.message, "Operation stopped: 1 of 2 files done, 1 left as it was");
    EXPECT_EQ(batch.rc.reports, (std::vector<Report>{{0, "Processing a.txt..."}}));
    EXPECT_EQ(list_names(dir.path()), (Names{"a.txt", "a.txt.enc", "b.txt"}));
}

}  // namespace
}  // namespace ostrivan::testing
