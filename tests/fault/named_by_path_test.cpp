// Where naming a file by its descriptor is refused (an unprivileged process on kernels
// before 6.10), unnamed outputs are named through /proc; an existing file at the output
// path must then be replaced as anywhere else, not fail the file as a name taken.

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/run_support.h"
#include "cli/stop_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

const std::string PASSWORD = "named through proc";

/// The program with naming by descriptor refused it, each refusal noted in `log`.
Launch by_path(const std::vector<std::string>& args, const std::string& log) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return Launch{args,
                  {},
                  {{"LD_PRELOAD", OSTRIVAN_REFUSE_CALLS},
                   {"REFUSE", "link_by_descriptor"},
                   {"REFUSED_LOG", log},
                   // The sanitizer's runtime would insist on being loaded first.
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}},
                  -1,
                  -1,
                  -1};
}

struct ReplaceCase {
    const char* name;
    bool decrypt;
    const char* output;  // what stands at the output path before the run
};

TEST(NamedByPath, AnExistingOutputIsReplacedAsWhereNamingByDescriptorWorks) {
    const ReplaceCase cases[] = {
        {"encrypting over an earlier container", false, "f.enc"},
        {"decrypting over an existing file", true, "f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "f", "the text to keep");
        ASSERT_EQ(run_program({"--cli", "-p", PASSWORD, dir / "f"}).status, 0);
        if (c.decrypt) {
            write_file(dir / "f", "an older file");
        } else {
            write_file(dir / "f.enc", "an older container");
        }
        TempDir logs;
        std::vector<std::string> args{"--cli", "-p", PASSWORD};
        if (c.decrypt) args.push_back("-d");
        args.push_back(dir / (c.decrypt ? "f.enc" : "f"));

        const RunResult run = run_program(by_path(args, logs / "refused"));

        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(read_file(logs / "refused"), "") << "naming by descriptor was not refused";
        EXPECT_NE(run.err.find((dir / c.output) + ": replaced an existing file"), std::string::npos)
            << run.err;
        if (c.decrypt) {
            EXPECT_EQ(read_file(dir / "f"), "the text to keep");
        } else {
            ASSERT_EQ(run_program({"--cli", "-d", "-p", PASSWORD, dir / "f.enc"}).status, 0);
            EXPECT_EQ(read_file(dir / "f"), "the text to keep");
        }
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace ostrivan::testing
