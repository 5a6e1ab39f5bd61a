// The password without -p: from the environment (whose copy is then wiped), or typed
// on a terminal without echo.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/run_support.h"
#include "cli/terminal_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

const char VARIABLE[] = "OSTRIVAN_PASSWORD";

/// Decrypts `container` with `password` on the command line; true when it worked.
bool opens_with(const std::string& container, const std::string& password) {
    return run_program({"--cli", "-d", "-p", password, container}).status == 0;
}

TEST(CliPassword, EnvironmentVariableGivesThePasswordWhenPIsAbsent) {
    TempDir dir;
    write_file(dir / "env.txt", "from the environment");
    write_file(dir / "arg.txt", "from the arguments");
    Launch from_env{{"--cli", dir / "env.txt"}, {}, {{VARIABLE, "env-pw"}}, -1, -1, -1};
    RunResult run = run_program(from_env);
    EXPECT_EQ(run.status, 0) << run.err;
    // -p wins over the variable.
    Launch both{{"--cli", "-p", "arg-pw", dir / "arg.txt"}, {}, {{VARIABLE, "env-pw"}}, -1, -1, -1};
    EXPECT_EQ(run_program(both).status, 0);
    fs::remove(dir / "env.txt");
    fs::remove(dir / "arg.txt");
    EXPECT_TRUE(opens_with(dir / "env.txt.enc", "env-pw"));
    EXPECT_TRUE(opens_with(dir / "arg.txt.enc", "arg-pw"));
    EXPECT_EQ(read_file(dir / "env.txt"), "from the environment");
    EXPECT_EQ(read_file(dir / "arg.txt"), "from the arguments");
}

TEST(CliPassword, EnvironmentCopyIsWipedWhileTheRunGoesOn) {
    const std::string password = "Env-Secret-4417";
    TempDir dir;
    for (int i = 0; i < 60; ++i)
        write_file(dir / (std::string("f").append(std::to_string(i))), "data");
    Child child(Launch{{"--cli", dir.path().string()}, {}, {{VARIABLE, password}}, -1, -1, -1});
    ASSERT_TRUE(child.wait_for_output("[0%] Processing"));
    const std::string environ_text = read_file("/proc/" + std::to_string(child.pid()) + "/environ");
    EXPECT_NE(environ_text.find("PATH="), std::string::npos);  // it was read at all
    EXPECT_EQ(environ_text.find(password), std::string::npos);
    EXPECT_EQ(environ_text.find(password.substr(1)), std::string::npos);
}

struct PromptCase {
    const char* name;
    bool decrypt;
    std::vector<std::string> typed;  // one line per prompt; "\x04" alone is end of input
    int status;
    std::string error;  // a line standard error must hold ("" for none)
};

TEST(CliPassword, TerminalPromptWithoutEcho) {
    const std::string PROMPTS[] = {"Password: ", "Repeat password: "};
    const std::vector<PromptCase> cases = {
        {"encrypt, typed twice", false, {"Typed-pw-1\n", "Typed-pw-1\n"}, 0, ""},
        {"encrypt, two different",
         false,
         {"Typed-pw-1\n", "Typed-pw-2\n"},
         2,
         "ostrivan: the passwords do not match"},
        {"decrypt, typed once", true, {"Typed-pw-1\n"}, 0, ""},
        {"end of input", false, {"\x04"}, 2, "ostrivan: no password was entered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "f.txt", "typed");
        std::string target = dir / "f.txt";
        if (c.decrypt) {
            ASSERT_EQ(run_program({"--cli", "-s", "-p", "Typed-pw-1", target}).status, 0);
            target += ".enc";
        }
        Terminal terminal;
        Launch launch{{"--cli", target}, {}, {{VARIABLE, std::nullopt}}, terminal.slave(), -1, -1};
        if (c.decrypt) launch.args.push_back("-d");
        Child child(launch);
        terminal.let_go();
        std::string expected_prompts;
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            expected_prompts += PROMPTS[i];
            ASSERT_TRUE(child.wait_for_error(expected_prompts));
            terminal.type(c.typed[i]);
        }
        RunResult run = child.finish();
        const std::string screen = terminal.screen();

        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(screen.find("Typed-pw"), std::string::npos) << "echoed: " << screen;
        EXPECT_TRUE(terminal.echoes());
        EXPECT_TRUE(terminal.edits_lines());
        if (!c.error.empty()) {
            EXPECT_NE(run.err.find(c.error + "\n"), std::string::npos) << run.err;
        }
        if (c.status != 0) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"f.txt"});
        } else if (c.decrypt) {
            EXPECT_EQ(read_file(dir / "f.txt"), "typed");
        } else {
            fs::remove(dir / "f.txt");
            EXPECT_TRUE(opens_with(dir / "f.txt.enc", "Typed-pw-1"));
        }
    }
}

/// Decrypts `container` with the password typed as `typed` at a terminal, the
/// program's controlling one (where the signal keys send signals); the result.
RunResult decrypt_typing(const std::string& container, const std::string& typed) {
    Terminal terminal;
    terminal.set_utf8();
    Launch launch{{"--cli", "-d", container}, {}, {{VARIABLE, std::nullopt}},
                  terminal.slave(),           -1, -1};
    launch.wrapper = {"/usr/bin/setsid", "--ctty"};
    Child child(launch);
    terminal.let_go();
    if (!child.wait_for_error("Password: ")) return child.finish();
    terminal.type(typed);
    return child.finish();
}

struct EditCase {
    const char* name;
    std::string typed;
    std::string meant;
};

TEST(CliPassword, PromptEditsTheLineAsTheTerminalWould) {
    const std::vector<EditCase> cases = {
        {"erase (DEL)", "secrex\x7ft\n", "secret"},
        {"erase (Backspace)", "secrex\bt\n", "secret"},
        {"erase a whole UTF-8 character",
         "caf\xc3\xa9\x7f"
         "e\n",
         "cafe"},
        {"erase on an empty line", "\x7fsecret\n", "secret"},
        {"kill the line (Ctrl+U)", "wrong words\x15secret\n", "secret"},
        {"erase a word (Ctrl+W)", "my old-\x17secret\n", "my secret"},
        {"the next byte as it is (Ctrl+V)",
         "a\x16\x7f"
         "b\x16\x15\n",
         "a\x7f"
         "b\x15"},
        // Ctrl+C, Ctrl+\ and Ctrl+Z after Ctrl+V are bytes of the password, not signals.
        {"the signal keys as they are (Ctrl+V)", "c\x16\x03q\x16\x1cz\x16\x1a\n",
         "c\x03q\x1cz\x1a"},
        {"end of input within a line does nothing", "sec\x04ret\n", "secret"},
        {"Enter as a carriage return", "secret\r", "secret"},
        {"other bytes as they come", "tab\tesc\x1b[A\n", "tab\tesc\x1b[A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "f.txt", "edited");
        ASSERT_EQ(run_program({"--cli", "-s", "-p", c.meant, dir / "f.txt"}).status, 0);
        RunResult run = decrypt_typing(dir / "f.txt.enc", c.typed);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(dir / "f.txt"), "edited");
    }
}

/// A password the terminal's own line editing would cut: 5000 characters.
std::string long_password() {
    const std::string alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-+=!?";
    std::string password;
    for (std::size_t i = 0; i < 5000; ++i) password += alphabet[(i * 7 + i / 71) % alphabet.size()];
    return password;
}

TEST(CliPassword, LongPasswordTypedIsUsedWhole) {
    const std::string password = long_password();
    TempDir dir;
    write_file(dir / "f.txt", "long");
    Terminal terminal;
    Child child(
        Launch{{"--cli", dir / "f.txt"}, {}, {{VARIABLE, std::nullopt}}, terminal.slave(), -1, -1});
    terminal.let_go();
    ASSERT_TRUE(child.wait_for_error("Password: "));
    terminal.type(password + "\n");
    ASSERT_TRUE(child.wait_for_error("Repeat password: "));
    terminal.type(password + "\n");
    RunResult run = child.finish();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(terminal.screen().find(password.substr(0, 20)), std::string::npos);

    fs::remove(dir / "f.txt");
    // Neither the first 4095 characters nor anything else but the whole password opens it.
    EXPECT_NE(run_program(Launch{{"--cli", "-d", dir / "f.txt.enc"},
                                 {},
                                 {{VARIABLE, password.substr(0, 4095)}},
                                 -1,
                                 -1,
                                 -1})
                  .status,
              0);
    RunResult decrypted = run_program(
        Launch{{"--cli", "-d", dir / "f.txt.enc"}, {}, {{VARIABLE, password}}, -1, -1, -1});
    EXPECT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(read_file(dir / "f.txt"), "long");
}

TEST(CliPassword, PasswordBeyondTheLimitIsRefusedWhole) {
    const std::string longest(65536, 'p');
    TempDir dir;
    write_file(dir / "f.txt", "kept");
    ASSERT_EQ(run_program({"--cli", "-s", "-p", longest, dir / "f.txt"}).status, 0);
    RunResult taken = decrypt_typing(dir / "f.txt.enc", longest + "\n");
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(read_file(dir / "f.txt"), "kept");
    fs::remove(dir / "f.txt");
    // One byte more is refused, even when it is erased again before Enter.
    RunResult refused = decrypt_typing(dir / "f.txt.enc", longest + "p\x7f\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("ostrivan: the password typed is longer than 65536 bytes\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"f.txt.enc"});
}

struct EndCase {
    const char* name;
    std::string key;  // typed at the prompt; "" for a signal sent from elsewhere
    int signal;
};

TEST(CliPassword, SignalAtThePromptGivesTheTerminalBackAsItWas) {
    const std::vector<EndCase> cases = {
        {"Ctrl+C", "\x03", SIGINT},
        // Ctrl+V makes only the next key literal.
        {"Ctrl+C after a literal Ctrl+C", "\x16\x03\x03", SIGINT},
        {"Ctrl+\\ after a literal Ctrl+\\", "\x16\x1c\x1c", SIGQUIT},
        {"SIGINT sent", "", SIGINT},
        {"Ctrl+\\", "\x1c", SIGQUIT},
        {"SIGQUIT sent", "", SIGQUIT},
        {"SIGTERM sent", "", SIGTERM},
        {"SIGHUP sent", "", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "f.txt", "typed");
        Terminal terminal;
        const struct termios before = terminal.settings();
        Launch launch{{"--cli", dir / "f.txt"}, {}, {{VARIABLE, std::nullopt}},
                      terminal.slave(),         -1, -1};
        // A key reaches the program as a signal only from its controlling terminal.
        if (!c.key.empty()) launch.wrapper = {"/usr/bin/setsid", "--ctty"};
        Child child(launch);
        terminal.let_go();
        ASSERT_TRUE(child.wait_for_error("Password: "));
        ASSERT_FALSE(terminal.echoes());  // the prompt is up, echo off
        if (!c.key.empty()) {
            terminal.type("half a pass" + c.key);
        } else {
            ::kill(child.pid(), c.signal);
        }
        RunResult run = child.finish();
        EXPECT_EQ(run.status, 128 + c.signal);
        EXPECT_TRUE(same_settings(terminal.settings(), before))
            << "echo " << terminal.echoes() << ", line editing " << terminal.edits_lines();
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"f.txt"});
    }
}

}  // namespace
}  // namespace ostrivan::testing
