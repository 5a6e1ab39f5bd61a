// The console grammar through the real program: which argument vectors are accepted,
// what the header then says, and that a rejected command line touches no file.

#include <string>
#include <vector>

#include "cli/run_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

/// Writes "a.txt" and "b.txt" into `dir`; returns `args` with "A" and "B" standing for them.
std::vector<std::string> with_files(std::vector<std::string> args, const TempDir& dir) {
    write_file(dir / "a.txt", "alpha");
    write_file(dir / "b.txt", "bravo");
    for (auto& arg : args) {
        if (arg == "A") arg = dir / "a.txt";
        if (arg == "B") arg = dir / "b.txt";
    }
    return args;
}

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) text += " [" + arg + "]";
    return text;
}

class CliGrammar : public ::testing::Test {
  protected:
    void expect_untouched() const {
        EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(read_file(dir / "a.txt"), "alpha");
        EXPECT_EQ(read_file(dir / "b.txt"), "bravo");
    }
    TempDir dir;
};

struct Accepted {
    std::vector<std::string> args;
    const char* mode;
    std::size_t count;
};

TEST_F(CliGrammar, AcceptedCommandLinesPrintTheHeader) {
    const std::vector<Accepted> cases = {
        {{"--cli", "-p", "pw", "A"}, "ENCRYPT", 1},
        {{"-p", "pw", "A", "--cli"}, "ENCRYPT", 1},
        {{"-p", "--cli", "pw", "A"}, "ENCRYPT", 1},
        {{"A", "--cli", "B", "-p", "pw"}, "ENCRYPT", 2},
        {{"--cli", "A", "B", "-p", "pw"}, "ENCRYPT", 2},
        {{"--cli", "--password=pw", "A"}, "ENCRYPT", 1},
        {{"--cli", "-ppw", "A"}, "ENCRYPT", 1},
        {{"--cli", "--pass", "pw", "A"}, "ENCRYPT", 1},
        {{"--cli", "--dec", "-p", "pw", "A"}, "DECRYPT", 1},
        {{"--cli", "--decrypt", "-p", "pw", "A"}, "DECRYPT", 1},
        {{"--cli", "-dcs", "-p", "pw", "A", "B"}, "DECRYPT", 2},
        {{"--cli", "-p", "pw", "-d", "A", "B"}, "DECRYPT", 2},
        {{"--cli", "A", "B", "-d", "--compress", "--shred", "-p", "pw"}, "DECRYPT", 2},
        {{"--cli", "-p", "pw", "--", "A"}, "ENCRYPT", 1},
        {{"--cli", "-p", "", "A"}, "ENCRYPT", 1},
        {{"--cli", "--password=", "A"}, "ENCRYPT", 1},
        // A joined value is taken as typed even when it starts with a dash.
        {{"--cli", "-p-s", "A"}, "ENCRYPT", 1},
        {{"--cli", "--password=-s", "A"}, "ENCRYPT", 1},
        {{"--cli", "-p", "-", "A"}, "ENCRYPT", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.args));
        TempDir fresh;  // accepted runs write files, so each gets its own pair
        RunResult run = run_program(with_files(c.args, fresh));
        const bool encrypt = c.mode == std::string("ENCRYPT");
        // Plain files given for decryption fail, and say so.
        EXPECT_EQ(run.status, encrypt ? 0 : 1);
        // Each password here is among the most common ones, and encrypting is warned of it.
        EXPECT_EQ(without_shred_limit_warnings(run.err),
                  encrypt ? COMMON_PASSWORD_WARNING
                          : "Processed 0/" + std::to_string(c.count) + " files successfully, " +
                                std::to_string(c.count) + " failed\n");
        std::vector<std::string> lines = lines_of(run.out);
        ASSERT_GE(lines.size(), 5u);
        lines.resize(5);
        EXPECT_EQ(lines, header_lines(c.mode, c.count));
        EXPECT_EQ(lines_of(run.out).back(), "Operation complete!");
        if (encrypt) {  // every path given was taken, none shredded
            for (const auto& arg : c.args) {
                if (arg != "A" && arg != "B") continue;
                const std::string name = arg == "A" ? "a.txt" : "b.txt";
                EXPECT_TRUE(fs::exists(fresh / (name + ".enc"))) << name;
                EXPECT_TRUE(fs::exists(fresh / name)) << name;
            }
        }
    }
}

struct Rejected {
    std::vector<std::string> args;
    std::vector<std::string> stderr_mentions;
};

TEST_F(CliGrammar, RejectedCommandLinesExitWithStatus2AndTouchNothing) {
    const std::vector<Rejected> cases = {
        {{"--cli"}, {"files", "password"}},
        {{"--cli", "-p", "pw"}, {"files"}},
        // Without a terminal to ask on, both ways to give the password are named.
        {{"--cli", "A"},
         {"the following arguments are required: -p/--password (or OSTRIVAN_PASSWORD in the "
          "environment)\n"}},
        {{"--cli", "-p", "pw", "A", "--cli"}, {"--cli"}},
        {{"--cli", "--cli", "-p", "pw", "A"}, {"--cli"}},
        {{"--cli", "A", "-p", "pw", "B"}, {"unrecognized"}},
        {{"--cli", "A", "-d", "B", "-p", "pw"}, {"unrecognized"}},
        {{"--cli", "-x", "-p", "pw", "A"}, {"-x"}},
        {{"--cli", "--bogus", "-p", "pw", "A"}, {"--bogus"}},
        {{"--cli", "-dx", "-p", "pw", "A"}, {"-x"}},
        {{"--cli", "A", "-p"}, {"-p"}},
        {{"--cli", "A", "--password"}, {"password"}},
        {{"--cli", "A", "-dp"}, {"-p"}},
        // An option where the value should be means the value is missing.
        {{"--cli", "-d", "-p", "-s", "A"}, {"-p"}},
        {{"--cli", "A", "--password", "--shred"}, {"-p"}},
        {{"--cli", "-p", "--cli", "A"}, {"-p"}},
        // Decryption and verification are alternatives: the second one given is refused,
        // as soon as it is met.
        {{"--cli", "-d", "--verify", "-p", "pw", "A"},
         {"ostrivan: error: argument --verify: not allowed with argument -d/--decrypt\n"}},
        {{"--cli", "--verify", "-p", "pw", "A", "--decrypt"},
         {"ostrivan: error: argument -d/--decrypt: not allowed with argument --verify\n"}},
        {{"--cli", "--verify", "-dc", "A"}, {"argument -d/--decrypt: not allowed"}},
        {{"--cli", "-d", "--verify", "-h"}, {"argument --verify: not allowed"}},
        {{"--cli", "-s", "--verify", "-p", "pw", "A"},
         {"ostrivan: error: argument -s/--shred: not allowed with argument --verify\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.args));
        RunResult run = run_program(with_files(c.args, dir));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("usage:", 0), 0u) << run.err;
        for (const auto& word : c.stderr_mentions) {
            EXPECT_NE(run.err.find(word), std::string::npos) << word << " in " << run.err;
        }
        expect_untouched();
    }
}

TEST_F(CliGrammar, HelpExitsWithStatus0AndTouchesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--cli", "-h"}, {"--cli", "--help"}, {"--cli", "-p", "pw", "A", "-h"}, {"--he", "--cli"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(shown(args));
        RunResult run = run_program(with_files(args, dir));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        for (const char* text :
             {"usage:", "Ostrivan - AES-256 File Encryption", "Files or folders to process",
              "Decrypt mode", "Encryption password", "Compress before encryption",
              "Securely delete original files", "--version", "OSTRIVAN_PASSWORD", "exit status"}) {
            EXPECT_NE(run.out.find(text), std::string::npos) << text;
        }
        expect_untouched();
    }
}

}  // namespace
}  // namespace ostrivan::testing
