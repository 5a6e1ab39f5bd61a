// Any number of files and any depth of tree, under the usual and lower limits on open
// descriptors: the descriptors a run holds do not grow with the number of paths or the
// depth, its memory stays linear, and a folder the walk cannot read for a reason worth
// telling fails the run instead of being skipped in silence.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "fault_support.h"
#include "limits_support.h"
#include "open_fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

constexpr long PEAK_LIMIT_KIB = 64 * 1024;

/// Writes `data` to `name` in the open folder `folder`.
void write_at(int folder, const std::string& name, const std::string& data) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
}

/// A chain of folders all named `level` below `top`, deeper than any path may be long,
/// made one level at a time (`fill` is told each folder, the top as depth 0) and removed
/// from the top down by moving each level's only subfolder up, so that no path is ever
/// long. Holds no descriptor between calls.
class DeepTree {
  public:
    DeepTree(std::string top, std::size_t levels, std::string level,
             const std::function<void(std::size_t depth, int folder)>& fill)
        : top_(std::move(top)), level_(std::move(level)) {
        int folder = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t depth = 0;; ++depth) {
            fill(depth, folder);
            if (depth == levels) break;
            EXPECT_EQ(::mkdirat(folder, level_.c_str(), 0700), 0);
            const int below = ::openat(folder, level_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = below;
        }
        ::close(folder);
    }
    ~DeepTree() {
        const std::string first = top_ + "/" + level_, parked = top_ + "/.parked";
        std::error_code ec;
        while (fs::exists(first, ec)) {
            const bool deeper = fs::exists(first + "/" + level_, ec);
            if (deeper) fs::rename(first + "/" + level_, parked, ec);
            fs::remove_all(first, ec);
            if (deeper) fs::rename(parked, first, ec);
            if (ec) break;
        }
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    /// The bytes of `name` at `depth`, or "<absent>".
    std::string read(std::size_t depth, const std::string& name) const {
        int folder = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i < depth; ++i) {
            const int below = ::openat(folder, level_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = below;
        }
        std::string data = read_below(folder, name);
        ::close(folder);
        return data;
    }

  private:
    std::string top_;
    std::string level_;
};

/// The container of a file `name` holding `text`, under PASSWORD, as bytes.
std::string container_of(const std::string& name, const std::string& text) {
    TempDir scratch;
    write_file(scratch / name, text);
    Recorder maker;
    EXPECT_TRUE(encrypt_path(maker.context, scratch / name));
    return read_file(scratch / (name + ".enc"));
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

void expect_peak_within_limit(const LimitedRun& run) {
    if (sanitized_build()) return;  // shadow memory: the figure says nothing here
    EXPECT_LT(run.peak_kib, PEAK_LIMIT_KIB) << "peak resident memory in KiB";
}

const std::string TOO_SHORT = "File too short - not a valid encrypted file";

TEST(Scale, HundredThousandChosenFilesAtTwoHundredFiftySixDescriptors) {
    // Files from a hundred folders, named in turn, so that each file's folder differs
    // from the one before. Stand-ins for containers fail at once; a real container comes
    // first and last.
    TempDir dir;
    const int folders = 100, per_folder = 1000;
    std::string list = "first.enc\n";
    for (int d = 0; d < folders; ++d) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "d%d", d);
        fs::create_directory(dir / folder);
    }
    for (int f = 0; f < per_folder; ++f) {
        for (int d = 0; d < folders; ++d) {
            char path[32];
            std::snprintf(path, sizeof path, "d%d/f%d", d, f);
            write_at(AT_FDCWD, dir / path, "OSV1");
            list.append(path).append("\n");
        }
    }
    list += "last.enc\n";
    write_file(dir / "first.enc", container_of("first", "first"));
    write_file(dir / "last.enc", container_of("last", "last"));
    write_file(dir / "list", list);

    const LimitedRun run =
        run_limited({OSTRIVAN_BATCH_PROBE, "decrypt", PASSWORD, "list"}, 256, dir.path());
    const std::size_t total = folders * per_folder + 2;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count_of(run.out, "] Processing "), total);
    EXPECT_EQ(count_of(run.out, TOO_SHORT), total - 2);
    EXPECT_EQ(count_of(run.out, "Too many open files"), 0u);
    EXPECT_TRUE(run.out.ends_with("Processed 2/" + std::to_string(total) + " files successfully, " +
                                  std::to_string(total - 2) + " failed\n"));
    EXPECT_EQ(read_file(dir / "first"), "first");
    EXPECT_EQ(read_file(dir / "last"), "last");
    expect_peak_within_limit(run);
}

TEST(Scale, TreeTwoThousandFoldersDeepWithAFileAtEachLevelAtSixtyFourDescriptors) {
    // Every level holds a file, which a listing that copies each folder's full chain of
    // names would keep alive: memory quadratic in the depth.
    TempDir dir;
    fs::create_directory(dir / "tree");
    const std::size_t levels = 2000;
    const std::string real = container_of("real", "at the bottom");
    DeepTree tree(dir / "tree", levels, std::string(16, 'd'), [&](std::size_t depth, int folder) {
        write_at(folder, "stand-in.enc", "OSV1");
        if (depth == levels) write_at(folder, "real.enc", real);
    });
    write_file(dir / "list", "tree\n");

    const LimitedRun run =
        run_limited({OSTRIVAN_BATCH_PROBE, "decrypt", PASSWORD, "list"}, 64, dir.path());
    const std::size_t total = levels + 2;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count_of(run.out, "] Processing stand-in.enc..."), levels + 1);
    EXPECT_EQ(count_of(run.out, TOO_SHORT), levels + 1);
    EXPECT_EQ(count_of(run.out, "Too many open files"), 0u);
    EXPECT_TRUE(run.out.ends_with("Processed 1/" + std::to_string(total) + " files successfully, " +
                                  std::to_string(levels + 1) + " failed\n"))
        << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 300));
    EXPECT_EQ(tree.read(levels, "real"), "at the bottom");
    expect_peak_within_limit(run);
}

TEST(Scale, DeepTreeRoundTripsThroughTheProgramUnderLowDescriptorLimits) {
    struct Case {
        std::size_t levels;
        rlim_t descriptors;
    };
    for (const Case c : {Case{70, 40}, Case{2000, 64}}) {
        SCOPED_TRACE(std::to_string(c.levels) + " levels at " + std::to_string(c.descriptors) +
                     " descriptors");
        TempDir dir;
        fs::create_directory(dir / "tree");
        DeepTree tree(dir / "tree", c.levels, "level", [&](std::size_t depth, int folder) {
            if (depth == 0) write_at(folder, "top.txt", "at the top");
            if (depth == c.levels) write_at(folder, "deep.txt", "at the bottom");
        });

        const LimitedRun enc = run_limited(
            {OSTRIVAN_BINARY, "--cli", "-s", "-p", PASSWORD, dir / "tree"}, c.descriptors);
        EXPECT_EQ(enc.status, 0) << enc.out << enc.err;
        EXPECT_NE(enc.out.find("[100%] Complete!\n"), std::string::npos) << enc.out;
        EXPECT_EQ(enc.out.find("Error"), std::string::npos) << enc.out;
        EXPECT_EQ(tree.read(c.levels, "deep.txt"), "<absent>") << "left in plain text";
        EXPECT_EQ(tree.read(0, "top.txt"), "<absent>");
        expect_peak_within_limit(enc);

        const LimitedRun dec = run_limited(
            {OSTRIVAN_BINARY, "--cli", "-d", "-s", "-p", PASSWORD, dir / "tree"}, c.descriptors);
        EXPECT_EQ(dec.status, 0) << dec.out << dec.err;
        EXPECT_EQ(tree.read(c.levels, "deep.txt"), "at the bottom");
        EXPECT_EQ(tree.read(0, "top.txt"), "at the top");
        EXPECT_EQ(tree.read(c.levels, "deep.txt.enc"), "<absent>");
        expect_peak_within_limit(dec);
    }
}

enum class Told { failure, skipped, nothing };

struct OpenFailure {
    int error;
    std::string reason;
    Told told;  // a failure of the run, a folder skipped for lack of permission, or nothing
};

TEST(Scale, FolderTheWalkCannotOpenFailsTheRunOrIsToldUnlessGone) {
    const OpenFailure cases[] = {{EMFILE, "Too many open files", Told::failure},
                                 {EIO, "Input/output error", Told::failure},
                                 {EACCES, "Permission denied", Told::skipped},
                                 {EPERM, "Operation not permitted", Told::skipped},
                                 {ENOENT, "", Told::nothing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        TempDir dir;
        fs::create_directories(dir / "tree/a/b/c/d");
        write_file(dir / "tree/top.txt", "at the top");
        write_file(dir / "tree/a/b/c/deep.txt", "deep");
        write_file(dir / "tree/a/b/c/d/deeper.txt", "deeper");
        const Snapshot before = snapshot(dir.path());

        Recorder rec;
        std::optional<BatchResult> done;
        {
            OpenFault fault("c", c.error);
            done.emplace(rec.run({dir / "tree"}, core::Mode::encrypt));
        }
        const std::vector<core::PathNote> folder{{dir / "tree/a/b/c", c.reason}};
        const core::RunOutcome& outcome = done->outcome;
        Reports expected;
        if (c.told == Told::failure) {
            expected.push_back(
                {0, "Error reading folder " + (dir / "tree/a/b/c") + ": " + c.reason});
            EXPECT_EQ(outcome.unread_folders.kept, folder);
            EXPECT_EQ(done->message, "Processed 1/2 files successfully, 1 failed");
        } else {
            EXPECT_TRUE(outcome.unread_folders.empty());
            EXPECT_EQ(done->message, c.told == Told::skipped
                                         ? "Processed 1/1 files; not everything asked for was done"
                                         : "Successfully processed 1/1 files");
        }
        // A folder left unread, for whatever reason but its vanishing, is no success:
        // its files stay as they were.
        EXPECT_EQ(outcome.skipped_folders.kept,
                  c.told == Told::skipped ? folder : std::vector<core::PathNote>{});
        EXPECT_EQ(outcome.success(), c.told == Told::nothing);
        expected.push_back({0, "Processing top.txt..."});
        expected.push_back({100, "Complete!"});
        EXPECT_EQ(rec.reports, expected);
        // Only the top file was encrypted; the deep ones are as they were.
        expect_changes(dir.path(), before,
                       {{"tree/top.txt.enc", Expect::container_of, "at the top"}});
    }
}

TEST(Scale, FolderThatCannotBeOpenedAgainAtAFilesTurnFailsThatFile) {
    TempDir dir;
    fs::create_directories(dir / "tree/a/b/c");
    write_file(dir / "tree/a/b/c/deep.txt", "deep");
    Recorder rec;
    std::optional<OpenFault> fault;
    rec.on_event = [&](const core::RunEvent& event) {
        // Listed already: the folder is opened again now.
        if (event.kind == core::EventKind::file_started) fault.emplace("c", EMFILE);
    };
    const BatchResult done = rec.run({dir / "tree"}, core::Mode::encrypt);
    fault.reset();
    EXPECT_EQ(done.message, "Processed 0/1 files successfully, 1 failed");
    EXPECT_EQ(rec.reports, (Reports{{0, "Processing deep.txt..."},
                                    {0, "Error encrypting deep.txt: Too many open files"},
                                    {100, "Complete!"}}));
    EXPECT_EQ(list_names(dir / "tree/a/b/c"), std::vector<std::string>{"deep.txt"});
}

TEST(Scale, ProgramOutOfDescriptorsSaysWhichFolderItCouldNotReadAndFails) {
    // So few descriptors that the walk runs out of them: the program must say so, on
    // standard error, and end with status 1, instead of reporting a success.
    if (sanitized_build()) {
        GTEST_SKIP() << "the sanitizers' own checks need descriptors that this limit leaves "
                        "none of; the injected failures above cover the walk in this build";
    }
    TempDir dir;
    fs::create_directory(dir / "tree");
    DeepTree tree(dir / "tree", 8, "level", [&](std::size_t depth, int folder) {
        if (depth == 0) write_at(folder, "top.txt", "at the top");
        if (depth == 8) write_at(folder, "deep.txt", "at the bottom");
    });
    const LimitedRun run =
        run_limited({OSTRIVAN_BINARY, "--cli", "-s", "-p", PASSWORD, dir / "tree"}, 9);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("Successfully processed"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("ostrivan: " + (dir / "tree")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": too many open files\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("] Error reading folder " + (dir / "tree")), std::string::npos)
        << run.out;
    EXPECT_EQ(tree.read(8, "deep.txt"), "at the bottom") << "the deep file was said to fail";
}

}  // namespace
}  // namespace ostrivan::testing
