// A limit on the size of the files a process may write (ulimit -f), through the real
// program: the file that outgrows it fails with the system's reason, its unfinished
// output is removed, whether unnamed or under a hidden name, and the run goes on.

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/run_support.h"
#include "cli/stop_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

constexpr off_t LIMIT = 1 << 20;
const std::string PASSWORD = "size limit";

/// The program under a limit of LIMIT bytes a file; with `log`, unnamed files are
/// refused it (each refusal noted in `log`), so its outputs take hidden names.
Launch limited(const std::vector<std::string>& args, const std::string& log) {
    Launch launch{args, {"/usr/bin/prlimit", "--fsize=" + std::to_string(LIMIT)}, {}, -1, -1, -1};
    if (!log.empty()) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        launch.env = {
            {"LD_PRELOAD", OSTRIVAN_REFUSE_CALLS},
            {"REFUSE", "tmpfile"},
            {"REFUSED_LOG", log},
            // The sanitizer's runtime would insist on being loaded first.
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    }
    return launch;
}

struct SizeCase {
    const char* name;
    bool decrypt;
    bool named;
};

TEST(FileSizeLimit, TheFileOverTheLimitFailsAloneAndLeavesNothingBehind) {
    const std::vector<SizeCase> cases = {
        {"encrypting, unnamed outputs", false, false},
        {"encrypting, outputs under hidden names", false, true},
        {"decrypting, unnamed outputs", true, false},
        {"decrypting, outputs under hidden names", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a", "first");
        write_sparse_file(dir / "big", 2 * LIMIT);
        write_file(dir / "c", "third");
        std::vector<std::string> args{"--cli", "-p", PASSWORD};
        std::string suffix;
        if (c.decrypt) {
            ASSERT_EQ(
                run_program({"--cli", "-s", "-p", PASSWORD, dir / "a", dir / "big", dir / "c"})
                    .status,
                0);
            args.push_back("-d");
            suffix = ".enc";
        }
        for (const char* name : {"a", "big", "c"}) args.push_back(dir / (name + suffix));
        TempDir logs;
        const std::string log = c.named ? (logs / "refused") : "";
        const std::vector<std::string> before = list_names(dir.path());

        const RunResult run = run_program(limited(args, log));

        EXPECT_EQ(run.status, 1) << run.err;
        const std::string verb = c.decrypt ? "decrypting" : "encrypting";
        const std::string output = c.decrypt ? "big" : "big.enc";
        EXPECT_NE(run.out.find("] Error " + verb + " big" + suffix + ": cannot write " + output +
                               ": File too large\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("] Processing c" + suffix + "...\n"), std::string::npos) << run.out;
        const std::vector<std::string> err = lines_of(run.err);
        EXPECT_EQ(err.empty() ? "" : err.back(), "Processed 2/3 files successfully, 1 failed");
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        if (c.named) {
            EXPECT_NE(read_file(log), "") << "the outputs were not given hidden names";
        }
        std::vector<std::string> expected = before;
        if (c.decrypt) {
            expected.insert(expected.end(), {"a", "c"});
            EXPECT_EQ(read_file(dir / "a"), "first");
            EXPECT_EQ(read_file(dir / "c"), "third");
        } else {
            expected.insert(expected.end(), {"a.enc", "c.enc"});
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_names(dir.path()), expected);
    }
}

}  // namespace
}  // namespace ostrivan::testing
