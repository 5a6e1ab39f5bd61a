// First contact: the version, and the desktop program asked for help or started
// where there is no display.

#include <optional>
#include <string>
#include <vector>

#include "cli/run_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

const EnvChanges NO_DISPLAY = {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"QT_QPA_PLATFORM", std::nullopt}};

TEST(Entry, Version) {
    // The desktop program answers too, without a display and without opening a window.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--cli", "--version"},
                                               {"--vers", "--cli"},
                                               {"--cli", "-p", "pw", "x", "--version"},
                                               {"--version"}}) {
        RunResult run = run_program(Launch{args, {}, NO_DISPLAY, -1, -1, -1});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "Ostrivan 2.0.0\n");
        EXPECT_EQ(run.err, "");
    }
}

struct DesktopCase {
    const char* name;
    std::vector<std::string> args;
    EnvChanges env;
    bool on_stderr;
    int status;
};

TEST(Entry, DesktopWithoutDisplayOrAskedForHelpPointsAtTheConsole) {
    // Without a display the desktop cannot open: these end at once, whatever they do.
    const std::vector<DesktopCase> cases = {
        {"no display", {}, NO_DISPLAY, true, 1},
        {"empty display variables",
         {},
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", std::nullopt}},
         true,
         1},
        // Asked for help, the program has done what it was asked.
        {"--help", {"--help"}, NO_DISPLAY, false, 0},
        {"-h among paths", {"a.txt", "-h"}, NO_DISPLAY, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = run_program(Launch{c.args, {}, c.env, -1, -1, -1});
        EXPECT_EQ(run.status, c.status);
        const std::string& said = c.on_stderr ? run.err : run.out;
        EXPECT_EQ(lines_of(said).size(), 1u) << said;
        EXPECT_NE(said.find("ostrivan --cli --help"), std::string::npos) << said;
        EXPECT_EQ((c.on_stderr ? run.out : run.err), "");
    }
}

}  // namespace
}  // namespace ostrivan::testing
