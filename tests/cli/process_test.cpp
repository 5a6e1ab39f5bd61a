// What other processes can see of a console run, and file names that are not text.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/run_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

std::string read_proc(pid_t pid, const char* entry) {
    return read_file("/proc/" + std::to_string(pid) + "/" + entry);
}

/// The process state letter from /proc/<pid>/stat ('Z' once it has ended).
char proc_state(pid_t pid) {
    const std::string stat = read_proc(pid, "stat");
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

TEST(CliProcess, PasswordLeavesTheProcessListOnceParsed) {
    const std::string password = "Zq7-unguessable-Pw-31";
    TempDir dir;
    // Every file costs a key derivation and a 20 ms pause: the run lasts seconds.
    for (int i = 0; i < 60; ++i)
        write_file(dir / std::string("f").append(std::to_string(i)), "data");
    const std::vector<std::vector<std::string>> forms = {
        {"-p", password}, {"-p" + password}, {"--password=" + password}, {"--pass", password}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form[0]);
        std::vector<std::string> args{"--cli"};
        args.insert(args.end(), form.begin(), form.end());
        args.push_back(dir.path().string());
        Child child(args);
        // The first progress line comes after parsing, while many files remain.
        ASSERT_TRUE(child.wait_for_output("[0%] Processing"));
        const std::string cmdline = read_proc(child.pid(), "cmdline");
        if (proc_state(child.pid()) == 'Z') GTEST_SKIP() << "the run ended before it was seen";
        EXPECT_NE(cmdline.find("--cli"), std::string::npos);
        EXPECT_EQ(cmdline.find(password), std::string::npos);
        EXPECT_EQ(cmdline.find(password.substr(1)), std::string::npos);
    }
}

TEST(CliProcess, FileNameThatIsNotUtf8TouchesNoOtherFile) {
    TempDir dir;
    const std::string name = "caf\xE9.txt";               // Latin-1, not UTF-8
    const std::string lookalike = "caf\xEF\xBF\xBD.txt";  // the same name after a lossy decode
    write_file(dir / name, "latin");
    write_file(dir / lookalike, "lookalike");
    write_file(dir / "caf.txt", "short");

    RunResult run = run_program({"--cli", "-p", STRONG_PASSWORD, dir / name});
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[5], "[0%] Processing " + name + "...");
    EXPECT_EQ(lines.back(), "Operation complete!");

    std::vector<std::string> names = list_names(dir.path());
    const bool processed = fs::exists(dir / (name + ".enc"));
    EXPECT_EQ(run.status, processed ? 0 : 1);
    EXPECT_EQ(run.err, processed ? "" : "Processed 0/1 files successfully, 1 failed\n");
    if (processed) {
        EXPECT_EQ(lines.size(), 9u) << run.out;
    } else {  // refused: then with a clear error naming the file
        ASSERT_EQ(lines.size(), 10u) << run.out;
        EXPECT_EQ(lines[6].rfind("[0%] Error encrypting " + name + ": ", 0), 0u) << lines[6];
    }
    std::vector<std::string> expected{"caf.txt", lookalike, name};
    if (processed) expected.push_back(name + ".enc");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(read_file(dir / name), "latin");
    EXPECT_EQ(read_file(dir / lookalike), "lookalike");
    EXPECT_EQ(read_file(dir / "caf.txt"), "short");
}

}  // namespace
}  // namespace ostrivan::testing
