// The warnings before a run, on standard error: an encryption password that falls to
// guessing in under a day, however it was given, and each file system where secure
// deletion cannot reach every copy. Standard output keeps exactly its lines.

#include <linux/magic.h>
#include <sys/statfs.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/run_support.h"
#include "cli/terminal_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

using Lines = std::vector<std::string>;

const char VARIABLE[] = "OSTRIVAN_PASSWORD";

enum class Source { argument, environment, typed };

Lines concat(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

/// What the prompts print on standard error when the password is typed.
std::string prompts(Source source, bool decrypt) {
    if (source != Source::typed) return "";
    return decrypt ? "Password: " : "Password: Repeat password: ";
}

/// Runs the program on `file` with `password` given the way `source` says.
RunResult run_with(Source source, const std::string& password, const std::string& file,
                   bool decrypt) {
    Launch launch{{"--cli"}, {}, {{VARIABLE, std::nullopt}}, -1, -1, -1};
    if (decrypt) launch.args.push_back("-d");
    if (source == Source::argument) {
        launch.args.insert(launch.args.end(), {"-p", password});
    } else if (source == Source::environment) {
        launch.env = {{VARIABLE, password}};
    }
    launch.args.push_back(file);
    if (source != Source::typed) return run_program(launch);
    Terminal terminal;
    launch.in = terminal.slave();
    Child child(launch);
    terminal.let_go();
    std::string shown;
    for (const char* prompt : {"Password: ", "Repeat password: "}) {
        if (shown == prompts(source, decrypt)) break;
        shown += prompt;
        EXPECT_TRUE(child.wait_for_error(shown));
        terminal.type(password + "\n");
    }
    return child.finish();
}

TEST(CliWarning, PasswordThatFallsInUnderADayIsWarnedOfOnceBeforeTheRun) {
    struct Case {
        const char* name;
        Source source;
        std::string password;
        bool decrypt;
        std::string warning;  // standard error after the prompts: the warning, or nothing
    };
    const Case cases[] = {
        {"a common word with digits, -p", Source::argument, "password123", false,
         COMMON_PASSWORD_WARNING},
        {"six random characters, environment", Source::environment, "kx8Bq2", false,
         "ostrivan: warning: this password would fall to a guessing attack in under a day (about "
         "18 hours to guess)\n"},
        {"a keyboard walk, typed", Source::typed, "qwertyuiop", false, COMMON_PASSWORD_WARNING},
        {"seven random characters: days", Source::argument, "fQ2w9Lx", false, ""},
        {"generated", Source::environment, STRONG_PASSWORD, false, ""},
        // Decryption's password is the container's: nothing to choose any more.
        {"decrypting", Source::argument, "password123", true, ""},
        {"decrypting, typed", Source::typed, "password123", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "f.txt", "data");
        std::string file = dir / "f.txt";
        if (c.decrypt) {
            ASSERT_EQ(run_program({"--cli", "-s", "-p", c.password, file}).status, 0);
            file += ".enc";
        }
        const RunResult run = run_with(c.source, c.password, file, c.decrypt);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(lines_of(run.out),
                  concat(header_lines(c.decrypt ? "DECRYPT" : "ENCRYPT", 1),
                         {"[0%] Processing " + fs::path(file).filename().string() + "...",
                          "[100%] Complete!", "", "Operation complete!"}));
        // After the prompts, when it was typed.
        EXPECT_EQ(run.err, prompts(c.source, c.decrypt) + c.warning);
        // Warned of or not, the run went ahead.
        EXPECT_TRUE(fs::exists(c.decrypt ? dir / "f.txt" : dir / "f.txt.enc"));
    }
}

TEST(CliWarning, SecureDeletionOnATmpfsIsWarnedOfOncePerFileSystem) {
    if (!on_tmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    const TempDir shm("/dev/shm");
    const std::string dir = shm.path().string();
    write_file(dir + "/a", "first");
    write_file(dir + "/b", "second");
    const std::string warning =
        "ostrivan: warning: files on tmpfs (RAM): old copies of the data may survive";

    for (const bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        const std::string suffix = decrypt ? ".enc" : "";
        Lines args{"--cli", "-s", "-p", STRONG_PASSWORD, dir + "/a" + suffix, dir + "/b" + suffix};
        if (decrypt) args.push_back("-d");
        const RunResult run = run_program(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, warning + "\n");
        // Nothing is refused: the inputs are gone, their results there.
        for (const char* name : {"/a", "/b"}) {
            EXPECT_FALSE(fs::exists(dir + name + suffix));
            EXPECT_TRUE(fs::exists(dir + name + (decrypt ? "" : ".enc")));
        }
    }
    // Without secure deletion, nothing to say.
    EXPECT_EQ(run_program({"--cli", "-p", STRONG_PASSWORD, dir + "/a"}).err, "");
}

}  // namespace
}  // namespace ostrivan::testing
