// The console output line by line, and round trips through the real program.

#include <string>
#include <vector>

#include "cli/run_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

using Lines = std::vector<std::string>;

Lines concat(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

/// Runs the program and expects status 0 and nothing on standard error (but the warnings
/// about the temporary folder's file system, where secure deletion was asked for).
Lines run_ok(const std::vector<std::string>& args) {
    RunResult run = run_program(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(without_shred_limit_warnings(run.err), "");
    return lines_of(run.out);
}

/// Runs the program, whose files fail; its standard output only (the statuses and
/// standard error of failed runs have tests of their own).
Lines run_failing(const std::vector<std::string>& args) {
    RunResult run = run_program(args);
    EXPECT_EQ(run.status, 1);
    return lines_of(run.out);
}

const std::string AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";

TEST(CliOutput, TwoFilesPrintThreeProgressLines) {
    TempDir dir;
    write_file(dir / "a", "first");
    write_file(dir / "b", "second");
    EXPECT_EQ(run_ok({"--cli", "-p", STRONG_PASSWORD, dir / "a", dir / "b"}),
              concat(header_lines("ENCRYPT", 2), {"[0%] Processing a...", "[50%] Processing b...",
                                                  "[100%] Complete!", "", "Operation complete!"}));
    EXPECT_TRUE(fs::exists(dir / "a.enc"));
    EXPECT_TRUE(fs::exists(dir / "b.enc"));
}

TEST(CliOutput, MissingPathsGoStraightToTheClosingLine) {
    TempDir dir;
    EXPECT_EQ(run_failing({"--cli", "-p", STRONG_PASSWORD, dir / "nothing", dir / "none/at/all"}),
              concat(header_lines("ENCRYPT", 2), {"", "Operation complete!"}));
    EXPECT_EQ(run_failing({"--cli", "-d", "-p", STRONG_PASSWORD, dir / "nothing.enc"}),
              concat(header_lines("DECRYPT", 1), {"", "Operation complete!"}));
    EXPECT_TRUE(list_names(dir.path()).empty());
}

TEST(CliOutput, WrongPasswordIsReportedAndTheContainerKept) {
    TempDir dir;
    write_file(dir / "secret.txt", "payload");
    run_ok({"--cli", "-p", STRONG_PASSWORD, dir / "secret.txt"});
    fs::remove(dir / "secret.txt");
    const std::string container = read_file(dir / "secret.txt.enc");

    EXPECT_EQ(
        run_failing({"--cli", "-d", "-s", "-p", "wrong", dir / "secret.txt.enc"}),
        concat(header_lines("DECRYPT", 1), {"[0%] Processing secret.txt.enc...",
                                            "[0%] Error decrypting secret.txt.enc: " + AUTH_FAILED,
                                            "[100%] Complete!", "", "Operation complete!"}));
    EXPECT_EQ(list_names(dir.path()), Lines{"secret.txt.enc"});
    EXPECT_EQ(read_file(dir / "secret.txt.enc"), container);
}

TEST(CliOutput, CompressedAndShreddedRoundTrip) {
    TempDir dir;
    fs::create_directories(dir / "docs/deep");
    const std::string text(200000, 'z');
    const std::string binary = pattern_bytes(70000);
    write_file(dir / "docs/text.txt", text);
    write_file(dir / "docs/deep/blob.bin", binary);

    Lines out = run_ok({"--cli", "-cs", "-p", STRONG_PASSWORD, dir / "docs"});
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out.back(), "Operation complete!");
    EXPECT_EQ(list_names(dir / "docs"), (Lines{"deep", "text.txt.enc"}));
    EXPECT_EQ(list_names(dir / "docs/deep"), Lines{"blob.bin.enc"});
    const std::string container = read_file(dir / "docs/text.txt.enc");
    EXPECT_NE(container.find("\"compressed\": true"), std::string::npos);
    EXPECT_LT(container.size(), text.size() / 10);

    out = run_ok({"--cli", "-d", "-s", "-p", STRONG_PASSWORD, dir / "docs"});
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(list_names(dir / "docs"), (Lines{"deep", "text.txt"}));
    EXPECT_EQ(list_names(dir / "docs/deep"), Lines{"blob.bin"});
    EXPECT_EQ(read_file(dir / "docs/text.txt"), text);
    EXPECT_EQ(read_file(dir / "docs/deep/blob.bin"), binary);
}

TEST(CliOutput, CompressWithDecryptIsIgnoredAndTheContainerDecides) {
    const std::string text(50000, 'q');
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed container" : "plain container");
        TempDir dir;
        write_file(dir / "f.txt", text);
        std::vector<std::string> encrypt{"--cli", "-p", STRONG_PASSWORD, dir / "f.txt"};
        if (compressed) encrypt.push_back("-c");
        run_ok(encrypt);
        fs::remove(dir / "f.txt");
        EXPECT_EQ(
            run_ok({"--cli", "-d", "-c", "-p", STRONG_PASSWORD, dir / "f.txt.enc"}),
            concat(header_lines("DECRYPT", 1), {"[0%] Processing f.txt.enc...", "[100%] Complete!",
                                                "", "Operation complete!"}));
        EXPECT_EQ(read_file(dir / "f.txt"), text);
    }
}

TEST(CliOutput, EmptyPasswordIsUsedAsGiven) {
    TempDir dir;
    write_file(dir / "f.txt", "open");
    const RunResult encrypted = run_program({"--cli", "-p", "", dir / "f.txt"});
    EXPECT_EQ(encrypted.status, 0);
    EXPECT_EQ(encrypted.err, COMMON_PASSWORD_WARNING);  // warned of, and used all the same
    fs::remove(dir / "f.txt");
    // A non-empty password must not open it: the empty one really was the key.
    Lines out = run_failing({"--cli", "-d", "-p", "x", dir / "f.txt.enc"});
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[6], "[0%] Error decrypting f.txt.enc: " + AUTH_FAILED);
    run_ok({"--cli", "-d", "--password=", dir / "f.txt.enc"});
    EXPECT_EQ(read_file(dir / "f.txt"), "open");
}

}  // namespace
}  // namespace ostrivan::testing
