// The password prompt under a shell with job control: stopped with Ctrl+Z and brought
// back with `fg` halfway through a line, it shows nothing typed before or after, and
// takes the whole line as the password.

#include <termios.h>

#include <string>
#include <vector>

#include "cli/run_support.h"
#include "cli/terminal_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

const char SHELL_PROMPT[] = "[shell]$ ";
const std::string FIRST_HALF = "Quiet-half-one ";
const std::string SECOND_HALF = "quiet-half-two";

struct JobControlCase {
    const char* name;
    std::vector<std::string> shell;
    bool decrypt;
    std::size_t stopped_at;  // the prompt whose line is stopped halfway (0 or 1)
    /// The shell leaves the terminal as a stopped job left it (no line editing of its
    /// own), so the settings seen while stopped are the program's doing.
    bool shell_leaves_settings;
};

bool quiet(const Terminal& terminal) {
    return !terminal.echoes() && !terminal.edits_lines();
}

const std::vector<std::string> BASH = {"/usr/bin/bash", "--norc", "--noprofile", "-i"};

/// `shell` in a session of its own on `terminal`, with the program and `target` in its
/// variables PROGRAM and TARGET.
Launch shell_on(const Terminal& terminal, const std::vector<std::string>& shell,
                const std::string& target) {
    Launch launch;
    launch.program = shell.front();
    launch.args.assign(shell.begin() + 1, shell.end());
    launch.wrapper = {"/usr/bin/setsid", "--ctty"};
    launch.env = {{"PS1", SHELL_PROMPT},     {"PROGRAM", OSTRIVAN_BINARY},
                  {"TARGET", target},        {"OSTRIVAN_PASSWORD", std::nullopt},
                  {"TERM", "dumb"},          {"ENV", std::nullopt},
                  {"HISTFILE", "/dev/null"}, {"INPUTRC", "/dev/null"}};
    launch.in = launch.out = launch.err = terminal.slave();
    return launch;
}

/// The status of the last command, as the shell on `terminal` tells it.
std::optional<std::string> last_status(Terminal& terminal) {
    if (!terminal.wait_for(SHELL_PROMPT)) return std::nullopt;
    terminal.type("echo \"status=$?.\"\n");
    if (!terminal.wait_for("\nstatus=")) return std::nullopt;
    return terminal.read_until(".");
}

TEST(CliPromptJobControl, StoppedAndContinuedHalfwayShowsNothingTypedAndTakesTheWholeLine) {
    const std::string password = FIRST_HALF + SECOND_HALF;
    const std::vector<JobControlCase> cases = {
        {"bash, decrypting", BASH, true, 0, false},
        {"bash, encrypting, stopped at the repeat", BASH, false, 1, false},
        {"dash, decrypting", {"/usr/bin/dash", "-i"}, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "f.txt", "stopped and continued");
        std::string target = dir / "f.txt";
        if (c.decrypt) {
            ASSERT_EQ(run_program({"--cli", "-s", "-p", password, target}).status, 0);
            target += ".enc";
        }
        Terminal terminal;
        Child shell(shell_on(terminal, c.shell, target));
        ASSERT_TRUE(terminal.wait_for(SHELL_PROMPT)) << terminal.shown();
        const struct termios user_settings = terminal.settings();
        terminal.type(std::string("$PROGRAM --cli ") + (c.decrypt ? "-d " : "") + "$TARGET\n");

        const std::vector<std::string> prompts = {"Password: ", "Repeat password: "};
        const std::size_t asked = c.decrypt ? 1 : 2;
        for (std::size_t i = 0; i < asked; ++i) {
            ASSERT_TRUE(terminal.wait_for(prompts[i])) << terminal.shown();
            if (i != c.stopped_at) {
                terminal.type(password + "\n");
                continue;
            }
            terminal.type(FIRST_HALF);
            // Ctrl+Z drops what the program has not read yet.
            ASSERT_TRUE(terminal.typing_taken());
            terminal.type("\x1a");
            ASSERT_TRUE(terminal.wait_for("Stopped")) << terminal.shown();
            ASSERT_TRUE(terminal.wait_for(SHELL_PROMPT)) << terminal.shown();
            if (c.shell_leaves_settings) {
                EXPECT_TRUE(same_settings(terminal.settings(), user_settings))
                    << "stopped with echo " << terminal.echoes() << ", line editing "
                    << terminal.edits_lines();
            }
            terminal.type("fg\n");
            // The shell names the job it continues once it has read the line; until the
            // program takes the terminal again, the shell's settings are on it.
            ASSERT_TRUE(terminal.wait_for("--cli")) << terminal.shown();
            EXPECT_TRUE(eventually([&] { return quiet(terminal); }))
                << "continued with echo " << terminal.echoes() << ", line editing "
                << terminal.edits_lines();
            terminal.type(SECOND_HALF + "\n");
        }
        ASSERT_TRUE(terminal.wait_for("Operation complete!")) << terminal.shown();
        const std::optional<std::string> status = last_status(terminal);
        ASSERT_TRUE(status.has_value()) << terminal.shown();
        terminal.type("exit\n");
        const RunResult ended = shell.finish_within(60000);
        EXPECT_FALSE(shell.killed);

        EXPECT_EQ(*status, "0") << terminal.shown();
        EXPECT_EQ(terminal.shown().find("half-one"), std::string::npos) << terminal.shown();
        EXPECT_EQ(terminal.shown().find("half-two"), std::string::npos) << terminal.shown();
        EXPECT_EQ(ended.status, 0);
        if (c.decrypt) {
            EXPECT_EQ(read_file(dir / "f.txt"), "stopped and continued");
        } else {
            fs::remove(dir / "f.txt");
            EXPECT_EQ(run_program({"--cli", "-d", "-p", password, target + ".enc"}).status, 0);
            EXPECT_EQ(read_file(dir / "f.txt"), "stopped and continued");
        }
    }
}

TEST(CliPromptJobControl, SignalKeysAfterCtrlVArePartOfThePasswordAndLeaveTheShellAlone) {
    // The password holds Ctrl+C, Ctrl+\ and Ctrl+Z, each typed after Ctrl+V, and the
    // keys after them go on being the password's, not the shell's.
    const std::string password = std::string("int\x03quit\x1cstop\x1a") + "Kq9after";
    const std::string typed = "int\x16\x03quit\x16\x1cstop\x16\x1aKq9after\n";
    TempDir dir;
    write_file(dir / "f.txt", "literal keys");
    ASSERT_EQ(run_program({"--cli", "-s", "-p", password, dir / "f.txt"}).status, 0);
    Terminal terminal;
    Child shell(shell_on(terminal, BASH, dir / "f.txt.enc"));
    ASSERT_TRUE(terminal.wait_for(SHELL_PROMPT)) << terminal.shown();
    const struct termios user_settings = terminal.settings();
    terminal.type("$PROGRAM --cli -d $TARGET\n");
    ASSERT_TRUE(terminal.wait_for("Password: ")) << terminal.shown();
    terminal.type(typed);
    ASSERT_TRUE(terminal.wait_for("Operation complete!")) << terminal.shown();
    const std::optional<std::string> status = last_status(terminal);
    ASSERT_TRUE(status.has_value()) << terminal.shown();
    // The shell sets its own line editing up again at its prompt, a moment after it
    // shows it: the settings are compared once it has.
    EXPECT_TRUE(eventually([&] { return same_settings(terminal.settings(), user_settings); }));
    terminal.type("exit\n");
    const RunResult ended = shell.finish_within(60000);
    EXPECT_FALSE(shell.killed);

    EXPECT_EQ(*status, "0") << terminal.shown();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(terminal.shown().find("Kq9after"), std::string::npos) << terminal.shown();
    EXPECT_EQ(terminal.shown().find("Stopped"), std::string::npos) << terminal.shown();
    EXPECT_EQ(read_file(dir / "f.txt"), "literal keys");
}

}  // namespace
}  // namespace ostrivan::testing
