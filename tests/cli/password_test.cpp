// The password without -p: from the environment (whose copy is then wiped), or typed
// on a terminal without echo.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/run_support.h"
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

/// A pseudo-terminal for the program's standard input.
class Terminal {
  public:
    Terminal() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal() {
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int slave() const { return slave_; }
    /// Once the program has it: then the terminal reports its end when the program ends.
    void let_go() {
        ::close(slave_);
        slave_ = -1;
    }
    void type(const std::string& text) {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    /// Everything the terminal shows (echo included), up to the program's end.
    std::string screen() {
        std::string shown;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(n));
        return shown;
    }
    bool echoes() const {
        struct termios settings {};
        ::tcgetattr(master_, &settings);
        return (settings.c_lflag & ECHO) != 0;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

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

TEST(CliPassword, InterruptAtThePromptGivesTheTerminalBack) {
    TempDir dir;
    write_file(dir / "f.txt", "typed");
    Terminal terminal;
    Child child(
        Launch{{"--cli", dir / "f.txt"}, {}, {{VARIABLE, std::nullopt}}, terminal.slave(), -1, -1});
    terminal.let_go();
    ASSERT_TRUE(child.wait_for_error("Password: "));
    ASSERT_FALSE(terminal.echoes());  // the prompt is up, echo off
    ::kill(child.pid(), SIGINT);
    RunResult run = child.finish();
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_TRUE(terminal.echoes());
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"f.txt"});
}

}  // namespace
}  // namespace ostrivan::testing
