// Ending the program in the middle of a file: stop signals abandon the file in hand
// and end the process by the same signal; a closed standard output stops the run
// cleanly; no core dump can hold the password.

#include <QCoreApplication>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/stop_signals.h"
#include "cli/run_support.h"
#include "cli/stop_support.h"
#include "job/crypto_worker.h"
#include "job/path_text.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

constexpr off_t BIG = 16 << 20;

std::vector<std::string> concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

/// Three large files that take no disk room; returns their paths.
std::vector<std::string> big_inputs(const TempDir& dir) {
    std::vector<std::string> paths;
    for (const char* name : {"big0", "big1", "big2"}) {
        write_sparse_file(dir / name, BIG);
        paths.push_back(dir / name);
    }
    return paths;
}

std::size_t content_hash(const std::string& path) {
    return std::hash<std::string>{}(read_file(path));
}

/// Whether `name` in `dir` is the container of a finished input: a finished file's
/// container holds all of it, so it is larger than the input (whether it decrypts is
/// proved elsewhere).
std::function<bool(const std::string&)> is_finished_container(const TempDir& dir) {
    return [&dir](const std::string& name) {
        return name.ends_with(".enc") &&
               fs::file_size(dir / name) > static_cast<std::uintmax_t>(BIG);
    };
}

/// What a stop must leave: every input as it was; beside them only whole outputs of
/// files done before (`whole_output` says which names are such), never one of the
/// last file.
void expect_clean_stop(const TempDir& dir, const std::vector<std::string>& inputs,
                       const std::vector<std::size_t>& hashes,
                       const std::function<bool(const std::string&)>& whole_output,
                       const std::string& last_output) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(content_hash(inputs[i]), hashes[i]) << inputs[i];
    }
    for (const auto& name : list_names(dir.path())) {
        const bool input = std::find(inputs.begin(), inputs.end(), dir / name) != inputs.end();
        EXPECT_TRUE(input || whole_output(name)) << "left behind: " << name;
    }
    EXPECT_FALSE(fs::exists(last_output)) << "the run went on to the last file";
}

struct SignalCase {
    int signal;
    bool decrypt;
};

TEST(CliSignals, StopSignalMidFileLeavesNoPartialOutputAndEndsWithItsStatus) {
    const std::vector<SignalCase> cases = {
        {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.decrypt ? ", decrypting" : ""));
        TempDir dir;
        std::vector<std::string> inputs = big_inputs(dir);
        std::vector<std::string> args{"--cli", "-p", "pw"};
        if (c.decrypt) {
            ASSERT_EQ(run_program(concat(args, inputs)).status, 0);
            for (auto& input : inputs) {
                fs::remove(input);
                input += ".enc";
            }
            args.push_back("-d");
        }
        std::vector<std::size_t> hashes;
        for (const auto& input : inputs) hashes.push_back(content_hash(input));

        Child child(concat(args, inputs));
        ASSERT_TRUE(stop_while_writing(child.pid(), dir.path().string()));
        ::kill(child.pid(), c.signal);
        ::kill(child.pid(), SIGCONT);
        RunResult run = child.finish();

        EXPECT_EQ(run.status, 128 + c.signal);
        EXPECT_NE(run.out.find(": Interrupted\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Operation complete!"), std::string::npos) << run.out;
        if (c.decrypt) {
            expect_clean_stop(
                dir, inputs, hashes,
                [&](const std::string& name) {
                    return fs::file_size(dir / name) == static_cast<std::uintmax_t>(BIG);
                },
                dir / "big2");
        } else {
            expect_clean_stop(dir, inputs, hashes, is_finished_container(dir), dir / "big2.enc");
        }
    }
}

/// Runs the program with `signal` ignored, as a shell does for a background job of a
/// script (SIGINT, SIGQUIT) or nohup does (SIGHUP).
std::vector<std::string> ignoring(int signal) {
    if (signal == SIGHUP) return {"/usr/bin/nohup"};
    return {"/bin/sh", "-c", "trap '' " + std::to_string(signal) + "; exec \"$0\" \"$@\""};
}

TEST(CliSignals, SignalIgnoredAtStartStaysIgnored) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const std::vector<std::string> inputs = big_inputs(dir);
        Launch launch{concat({"--cli", "-p", "pw"}, inputs), ignoring(sig), {}, -1, -1, -1};
        Child child(launch);
        ASSERT_TRUE(stop_while_writing(child.pid(), dir.path().string()));
        ::kill(child.pid(), sig);
        ::kill(child.pid(), SIGCONT);
        RunResult run = child.finish();

        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("[100%] Complete!\n\nOperation complete!\n"), std::string::npos)
            << run.out;
        const auto finished = is_finished_container(dir);
        for (const auto& input : inputs) {
            const std::string name = fs::path(input + ".enc").filename().string();
            EXPECT_TRUE(fs::exists(dir / name) && finished(name)) << name;
        }
    }
}

TEST(CliSignals, DesktopStopsItsRunningJobsThenEndsBySignal) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const std::vector<std::string> inputs = big_inputs(dir);
        std::vector<std::size_t> hashes;
        for (const auto& input : inputs) hashes.push_back(content_hash(input));

        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {  // the desktop's event loop with a job running under its window
            int argc = 1;
            char name[] = "ostrivan";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            QObject window;
            StopSignals stop_signals;
            end_runs_on_stop_signal(window, stop_signals);
            auto* job = new CryptoWorker(inputs, core::SecureBytes(std::string_view("pw")),
                                         core::Mode::encrypt, {}, &window);
            // Reaches the event loop only if the run ended without the signal's ending.
            QObject::connect(job, &CryptoWorker::run_event, &window,
                             [](const core::RunEvent& event) {
                                 if (event.kind == core::EventKind::completed) ::_exit(3);
                             });
            job->start();
            QCoreApplication::exec();
            ::_exit(4);
        }
        const bool caught = stop_while_writing(pid, dir.path().string());
        if (caught) {
            ::kill(pid, sig);
            ::kill(pid, SIGCONT);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(caught);
        EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        expect_clean_stop(dir, inputs, hashes, is_finished_container(dir), dir / "big2.enc");
    }
}

TEST(CliSignals, ClosedStandardOutputStopsTheRunCleanly) {
    TempDir dir;
    std::vector<std::string> args{"--cli", "-p", STRONG_PASSWORD};
    // Each file is followed by a pause of 20 ms: the run outlasts the test's steps.
    for (int i = 0; i < 100; ++i) {
        const std::string name = dir / (std::string("f").append(std::to_string(i)));
        write_file(name, "data " + std::to_string(i));
        args.push_back(name);
    }
    Child child(args);
    ASSERT_TRUE(child.wait_for_output("[0%] Processing f0..."));
    ::kill(child.pid(), SIGSTOP);
    child.close_output();
    ::kill(child.pid(), SIGCONT);
    RunResult run = child.finish();

    EXPECT_EQ(run.status, 1);  // not killed by SIGPIPE
    std::vector<std::string> err = lines_of(run.err);
    ASSERT_EQ(err.size(), 2u) << run.err;
    EXPECT_EQ(err[0], "ostrivan: standard output: Broken pipe");
    EXPECT_EQ(err[1].rfind("Operation stopped", 0), 0u) << err[1];
    // The run stopped: inputs as they were, containers for some files only, nothing
    // half written.
    std::size_t containers = 0;
    for (const auto& name : list_names(dir.path())) {
        if (name.ends_with(".enc")) {
            ++containers;
        } else {
            EXPECT_EQ(read_file(dir / name), "data " + name.substr(1)) << name;
        }
    }
    EXPECT_LT(containers, 100u);
}

/// Soft and hard limit of core dumps from /proc/PID/limits.
std::pair<std::string, std::string> core_limits(pid_t pid) {
    const std::string limits = read_file("/proc/" + std::to_string(pid) + "/limits");
    const std::string label = "Max core file size";
    const auto at = limits.find(label);
    if (at == std::string::npos) return {};
    std::istringstream line(limits.substr(at + label.size(), limits.find('\n', at) - at));
    std::string soft, hard;
    line >> soft >> hard;
    return {soft, hard};
}

TEST(CliSignals, RunningProgramCannotDumpCore) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // another user may work in it
    Launch launch;
    launch.args = {"--cli", "-p", "pw"};
    for (int i = 0; i < 60; ++i) {
        write_file(dir / (std::string("f").append(std::to_string(i))), "x");
        launch.args.push_back(dir / (std::string("f").append(std::to_string(i))));
    }
    const bool other_user = ::geteuid() == 0;
    if (other_user) {
        launch.wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          "--"};
    } else {
        std::printf("Not root: only the core limit is checked, not who owns /proc entries.\n");
    }
    Child child(launch);
    ASSERT_TRUE(child.wait_for_output("[0%] Processing"));
    EXPECT_EQ(core_limits(child.pid()), std::make_pair(std::string("0"), std::string("0")));
    if (other_user) {
        // A process that may not dump has its /proc entries owned by root, whoever runs
        // it: other processes of its user cannot read its memory or environment.
        struct stat st {};
        ASSERT_EQ(::stat(("/proc/" + std::to_string(child.pid()) + "/environ").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
    }
}

}  // namespace
}  // namespace ostrivan::testing
