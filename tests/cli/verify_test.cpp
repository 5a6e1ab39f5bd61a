// The console's verification: one line for each container, a count, a status that is 0
// only when every container verified, and nothing written at all.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/run_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

const std::string AUTH =
    "Authentication failed - incorrect password or file has been tampered with";

struct VerifyCase {
    const char* name;
    std::vector<std::string> args;  // after "--cli --verify"; "{D}" is the test's folder
    int status;
    std::vector<std::string> lines;  // of standard output after the header
    std::vector<std::string> err;    // of standard error
};

std::string in_dir(std::string text, const TempDir& dir) {
    for (auto at = text.find("{D}"); at != std::string::npos; at = text.find("{D}")) {
        text.replace(at, 3, dir.path().string());
    }
    return text;
}

TEST(CliVerify, OneLineForEachContainerACountAndNothingWritten) {
    const std::vector<VerifyCase> cases = {
        {"every container verifies",
         {"-p", "pw", "{D}/a.enc", "{D}/b.enc"},
         0,
         {"Verified a.enc", "Verified b.enc", "", "Verified 2/2 containers"},
         {}},
        {"a folder is walked for its containers, and a FIFO among them is named",
         {"-p", "pw", "{D}/sub"},
         0,
         {"Verified c.enc", "", "Verified 1/1 containers"},
         {"ostrivan: {D}/sub/pipe.enc: skipped, not a regular file"}},
        {"a wrong password fails each container",
         {"-p", "other", "{D}/a.enc", "{D}/b.enc"},
         1,
         {"Error verifying a.enc: " + AUTH, "Error verifying b.enc: " + AUTH, "",
          "Verified 0/2 containers, 2 failed"},
         {}},
        {"a changed container and a file that is none",
         {"-p", "pw", "{D}/a.enc", "{D}/changed.enc", "{D}/plain.txt"},
         1,
         {"Verified a.enc", "Error verifying changed.enc: " + AUTH,
          "Error verifying plain.txt: File too short - not a valid encrypted file", "",
          "Verified 1/3 containers, 2 failed"},
         {}},
        {"a path that names no file",
         {"-p", "pw", "{D}/a.enc", "{D}/absent.enc"},
         1,
         {"Verified a.enc", "", "Verified 1/1 containers"},
         {"ostrivan: {D}/absent.enc: no such file or folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "sub");
        for (const char* name : {"a", "b", "sub/c"}) write_file(dir / name, name);
        ASSERT_EQ(
            run_program({"--cli", "-s", "-p", "pw", dir / "a", dir / "b", dir / "sub/c"}).status,
            0);
        std::string changed = read_file(dir / "b.enc");
        changed[changed.size() - 40] ^= 1;  // a bit of the ciphertext
        write_file(dir / "changed.enc", changed);
        write_file(dir / "plain.txt", "plain");
        ASSERT_EQ(::mkfifo((dir / "sub/pipe.enc").c_str(), 0600), 0);
        const auto before = list_names(dir.path());
        const auto before_sub = list_names(dir / "sub");

        std::vector<std::string> args{"--cli", "--verify"};
        for (const auto& arg : c.args) args.push_back(in_dir(arg, dir));
        const RunResult run = run_program(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        std::vector<std::string> out = lines_of(run.out);
        const std::vector<std::string> header = {
            "", "Ostrivan v2.0.0", "Mode: VERIFY",
            "Processing " + std::to_string(c.args.size() - 2) + " path(s)...", ""};
        ASSERT_GE(out.size(), header.size()) << run.out;
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 5), header);
        EXPECT_EQ(std::vector<std::string>(out.begin() + 5, out.end()), c.lines);
        std::vector<std::string> err;
        for (const auto& line : c.err) err.push_back(in_dir(line, dir));
        EXPECT_EQ(lines_of(run.err), err);
        EXPECT_EQ(list_names(dir.path()), before) << "a verification wrote or removed a file";
        EXPECT_EQ(list_names(dir / "sub"), before_sub);
    }
}

TEST(CliVerify, SecureDeletionIsNoPartOfAVerification) {
    TempDir dir;
    write_file(dir / "a", "a");
    ASSERT_EQ(run_program({"--cli", "-p", "pw", dir / "a"}).status, 0);
    const RunResult run = run_program({"--cli", "--verify", "-s", "-p", "pw", dir / "a.enc"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("argument -s/--shred: not allowed with argument --verify"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a", "a.enc"}));
}

}  // namespace
}  // namespace ostrivan::testing
