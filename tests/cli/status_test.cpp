// Exit statuses and what standard error says: one line for each thing asked for that
// did not happen (a path that stood for no file, an input not securely deleted, and
// why) and for each existing file a restored one replaced, then the completion report
// when the status is not 0. Standard output keeps its lines whatever happens.

#include <sys/stat.h>

#include <fcntl.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/run_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

const std::string NO_FILES = "No files to process. Check if folder contains valid files.";

/// "{D}" in `text` stands for the test's folder.
std::string in_dir(std::string text, const TempDir& dir) {
    for (auto at = text.find("{D}"); at != std::string::npos; at = text.find("{D}")) {
        text.replace(at, 3, dir.path().string());
    }
    return text;
}

struct StatusCase {
    const char* name;
    std::function<void(const TempDir&)> prepare;  // beside a.txt and b.txt
    std::vector<std::string> args;                // after "--cli"; "{D}" is the folder
    int status;
    std::vector<std::string> err;  // the lines of standard error
    std::string out_has = "";      // a line standard output holds
};

TEST(CliStatus, ExitStatusAndErrorLinesSayWhatHappened) {
    auto none = [](const TempDir&) {};
    auto container_of_a = [](const TempDir& dir) {
        ASSERT_EQ(run_program({"--cli", "-p", STRONG_PASSWORD, dir / "a.txt"}).status, 0);
    };
    const std::vector<StatusCase> cases = {
        {"every file done", none, {"-p", STRONG_PASSWORD, "{D}/a.txt", "{D}"}, 0, {}},
        {"missing path",
         none,
         {"-p", STRONG_PASSWORD, "{D}/nothere"},
         1,
         {"ostrivan: {D}/nothere: no such file or folder", NO_FILES}},
        {"missing path beside a file done",
         none,
         {"-p", STRONG_PASSWORD, "{D}/a.txt", "{D}/nothere"},
         1,
         {"ostrivan: {D}/nothere: no such file or folder",
          "Processed 1/1 files; not everything asked for was done"}},
        {"device",
         none,
         {"-p", STRONG_PASSWORD, "/dev/zero"},
         1,
         {"ostrivan: /dev/zero: not a regular file or folder", NO_FILES}},
        {"FIFO",
         [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
         {"-p", STRONG_PASSWORD, "{D}/fifo"},
         1,
         {"ostrivan: {D}/fifo: not a regular file or folder", NO_FILES}},
        {"file named as a folder",
         none,
         {"-p", STRONG_PASSWORD, "{D}/a.txt/"},
         1,
         {"ostrivan: {D}/a.txt/: not a folder", NO_FILES}},
        {"below a file",
         none,
         {"-p", STRONG_PASSWORD, "{D}/a.txt/x"},
         1,
         {"ostrivan: {D}/a.txt/x: no such file or folder", NO_FILES}},
        {"empty path",
         none,
         {"-p", STRONG_PASSWORD, ""},
         1,
         {"ostrivan: : no such file or folder", NO_FILES}},
        {"empty folder",
         [](const TempDir& dir) { fs::create_directory(dir / "empty"); },
         {"-p", STRONG_PASSWORD, "{D}/empty", "{D}/a.txt"},
         1,
         {"ostrivan: {D}/empty: no files to process",
          "Processed 1/1 files; not everything asked for was done"}},
        {"folder without containers, decrypting",
         none,
         {"-d", "-p", STRONG_PASSWORD, "{D}"},
         1,
         {"ostrivan: {D}: no files to process", NO_FILES}},
        {"wrong password",
         container_of_a,
         {"-d", "-p", "wrong", "{D}/a.txt.enc"},
         1,
         {"Processed 0/1 files successfully, 1 failed"}},
        {"one of two fails, and the one restored replaced a file",
         container_of_a,
         {"-d", "-p", STRONG_PASSWORD, "{D}/a.txt.enc", "{D}/b.txt"},
         1,
         {"ostrivan: {D}/a.txt: replaced an existing file",
          "Processed 1/2 files successfully, 1 failed"}},
        {"restored over an existing file, nothing else",
         container_of_a,
         {"-d", "-p", STRONG_PASSWORD, "{D}/a.txt.enc"},
         0,
         {"ostrivan: {D}/a.txt: replaced an existing file"}},
        {"secure deletion refused (a link) is no success",
         [](const TempDir& dir) { fs::create_symlink(dir / "a.txt", dir / "link"); },
         {"-s", "-p", STRONG_PASSWORD, "{D}/link"},
         1,
         {"ostrivan: {D}/link: not securely deleted: symbolic link",
          "Processed 1/1 files; not everything asked for was done"},
         "[0%] Warning: Could not securely delete link"},
        {"secure deletion refused (another hard link) is no success",
         [](const TempDir& dir) {
             ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "hard").c_str()), 0);
         },
         {"-s", "-p", STRONG_PASSWORD, "{D}/a.txt"},
         1,
         {"ostrivan: {D}/a.txt: not securely deleted: file has other hard links",
          "Processed 1/1 files; not everything asked for was done"},
         "[0%] Warning: Could not securely delete a.txt"},
        {"securely deleted", none, {"-s", "-p", STRONG_PASSWORD, "{D}/a.txt"}, 0, {}},
        {"an existing container replaced by encryption is named",
         container_of_a,
         {"-p", STRONG_PASSWORD, "{D}/a.txt"},
         0,
         {"ostrivan: {D}/a.txt.enc: replaced an existing file"}},
        {"special files met in a walked folder are named, and fail nothing",
         [](const TempDir& dir) {
             ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
             ASSERT_EQ(::mkfifo((dir / "pipe.enc").c_str(), 0600), 0);  // not taken: a name
         },
         {"-p", STRONG_PASSWORD, "{D}"},
         0,
         {"ostrivan: {D}/pipe: skipped, not a regular file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a.txt", "alpha");
        write_file(dir / "b.txt", "bravo");
        c.prepare(dir);
        std::vector<std::string> args{"--cli"};
        for (const auto& arg : c.args) args.push_back(in_dir(arg, dir));
        RunResult run = run_program(args);

        EXPECT_EQ(run.status, c.status);
        std::vector<std::string> err;
        for (const auto& line : c.err) err.push_back(in_dir(line, dir));
        EXPECT_EQ(lines_of(without_shred_limit_warnings(run.err)), err);
        std::vector<std::string> out = lines_of(run.out);
        ASSERT_GE(out.size(), 7u) << run.out;
        EXPECT_EQ(out.back(), "Operation complete!");
        if (!c.out_has.empty()) {
            EXPECT_NE(std::find(out.begin(), out.end(), c.out_has), out.end()) << run.out;
        }
    }
}

TEST(CliStatus, StandardOutputThatTakesNothingFailsBeforeAnyFileIsTouched) {
    TempDir dir;
    write_file(dir / "a.txt", "alpha");
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    RunResult run =
        run_program(Launch{{"--cli", "-p", STRONG_PASSWORD, dir / "a.txt"}, {}, {}, -1, full, -1});
    ::close(full);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ostrivan: standard output: No space left on device\n");
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace ostrivan::testing
