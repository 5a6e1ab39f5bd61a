// Start-up through the real program: a stop signal before the window's event loop runs
// ends the program at once, a signal ignored at start stays ignored, settings files
// that are not regular files are never opened, and too few descriptors to start are
// told in one line. Each program that is waited on is killed after a limit, so no test
// can hang on it.

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_support.h"
#include "limits_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

constexpr int LIMIT_MS = 60000;

/// The desktop program on Qt's offscreen platform, its settings in `config`.
Launch desktop(const TempDir& config, const TempDir& runtime) {
    Launch launch;
    launch.env = {{"QT_QPA_PLATFORM", "offscreen"},
                  {"XDG_CONFIG_HOME", config.path().string()},
                  {"XDG_RUNTIME_DIR", runtime.path().string()}};
    return launch;
}

/// Whether a process has `fifo` open for reading, or waits to: opening it for writing
/// without waiting works only then. The descriptor, if one was opened, is returned
/// still open (the reader waits on until it is closed).
int open_if_read(const std::string& fifo) {
    return ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

void make_fifo(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

bool is_fifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

struct EarlySignal {
    const char* name;
    std::vector<std::string> ignoring;  // runs the program with a signal ignored
    std::vector<int> sent;
    int status;
};

TEST(DesktopStart, StopSignalBeforeTheEventLoopEndsTheProgramAtOnce) {
    // A copy of the program with a FIFO for its splash picture waits, before its window
    // exists, until something is written there: a start-up that does not go on.
    TempDir folder;
    const std::string program = folder / "ostrivan";
    fs::copy_file(OSTRIVAN_BINARY, program);
    make_fifo(folder / "splash.png");
    const std::vector<EarlySignal> cases = {
        {"SIGTERM", {}, {SIGTERM}, 128 + SIGTERM},
        {"SIGINT", {}, {SIGINT}, 128 + SIGINT},
        {"SIGHUP", {}, {SIGHUP}, 128 + SIGHUP},
        {"SIGHUP under nohup", {"/usr/bin/nohup"}, {SIGHUP, SIGTERM}, 128 + SIGTERM},
        {"SIGINT ignored by a script",
         {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""},
         {SIGINT, SIGTERM},
         128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir config, runtime;
        Launch launch = desktop(config, runtime);
        launch.program = program;
        launch.wrapper = c.ignoring;
        Child child(launch);
        int writer = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((writer = open_if_read(folder / "splash.png")) < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(writer, 0) << "the program never read its splash picture";
        // Each signal is taken or dropped before the next is sent: a lower number first.
        for (int sig : c.sent) ::kill(child.pid(), sig);
        RunResult run = child.finish_within(LIMIT_MS);
        ::close(writer);
        EXPECT_FALSE(child.killed) << "the program went on after the signal";
        EXPECT_EQ(run.status, c.status) << run.err;
    }
}

/// The system call the main thread of `pid` is in, with its arguments, as /proc shows it
/// ("running" when it is in none); nothing when that cannot be read.
std::optional<std::vector<std::string>> system_call(pid_t pid) {
    const std::string text = read_file("/proc/" + std::to_string(pid) + "/syscall");
    if (text.empty()) return std::nullopt;
    std::istringstream in(text);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

/// Whether the main thread of `pid` waits for events in an event loop: in poll() with
/// a timeout other than none (a loop that only looks at pending events does not wait).
bool waiting_for_events(const std::vector<std::string>& call) {
    return call.size() > 3 && call[0] == "7" && call[3] != "0x0";
}

TEST(DesktopStart, SettingsFilesThatAreFifosAreNeverOpened) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "Only root sees the system calls of a program that may not dump core.";
    }
    TempDir config, runtime;
    const std::string folder = config / "Aldervane";
    fs::create_directory(folder);
    // The settings file, its lock file, and the maker's shared file a settings store
    // named by maker and program would read too.
    const std::vector<std::string> fifos = {
        folder + "/Ostrivan.conf", folder + "/Ostrivan.conf.lock", config / "Aldervane.conf"};
    for (const auto& fifo : fifos) make_fifo(fifo);

    Child child(desktop(config, runtime));
    std::vector<std::string> opened;
    bool in_event_loop = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!in_event_loop && std::chrono::steady_clock::now() < deadline) {
        for (const auto& fifo : fifos) {
            const int writer = open_if_read(fifo);
            if (writer < 0) continue;
            opened.push_back(fifo);
            ::close(writer);  // the reader gets an empty file and goes on
        }
        const auto call = system_call(child.pid());
        if (!call) break;  // the program has ended
        in_event_loop = waiting_for_events(*call);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(in_event_loop) << "the window's event loop never ran";
    EXPECT_EQ(opened, std::vector<std::string>{});
    ::kill(child.pid(), SIGTERM);
    RunResult run = child.finish_within(LIMIT_MS);
    EXPECT_FALSE(child.killed);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    for (const auto& fifo : fifos) EXPECT_TRUE(is_fifo(fifo)) << fifo;
    EXPECT_EQ(list_names(folder),
              (std::vector<std::string>{"Ostrivan.conf", "Ostrivan.conf.lock"}));
    EXPECT_EQ(list_names(config.path()), (std::vector<std::string>{"Aldervane", "Aldervane.conf"}));
}

/// Counts the times `name` is put in place in a watched folder: each is one write of the
/// file by QSettings, which writes a new unnamed file and links it there (a new file) or
/// renames it over the old one.
class WriteCounter {
  public:
    WriteCounter(const std::string& folder, std::string name)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
            ADD_FAILURE() << "cannot watch " << folder;
        }
    }
    ~WriteCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    /// The times seen so far, those not read yet read now.
    int count() {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && name_ == event->name) ++writes_;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes_;
    }

  private:
    int fd_;
    std::string name_;
    int writes_ = 0;
};

TEST(DesktopStart, EveryArgumentIsAChosenPathAndTheSettingsAreWrittenOnce) {
    TempDir config, runtime, work;
    // Many paths, and last the names of Qt's own options, given relative to the folder
    // the program starts in: each one is a file the user chose.
    std::vector<std::string> args;
    for (int i = 0; i < 20000; ++i) {
        args.push_back(std::to_string(i) + ".f");
        write_file(work / args.back(), "x");
    }
    const std::vector<std::string> qt_like = {"-reverse", "-stylesheet", "sheet.qss", "-session",
                                              "s1"};
    for (const auto& name : qt_like) {
        args.push_back(name);
        write_file(work / name, "x");
    }
    const std::string folder = config / "Aldervane";
    fs::create_directory(folder);
    WriteCounter writes(folder, "Ostrivan.conf");

    Launch launch = desktop(config, runtime);
    launch.wrapper = {"/bin/sh", "-c", "cd \"$OSTRIVAN_TEST_CWD\" && exec \"$0\" \"$@\""};
    launch.env.emplace_back("OSTRIVAN_TEST_CWD", work.path().string());
    launch.args = args;
    Child child(launch);
    // The settings file names the last path chosen once the window has taken them all.
    const std::string settings = folder + "/Ostrivan.conf";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(settings).find(work / "s1") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child.pid(), SIGTERM);
    RunResult run = child.finish_within(LIMIT_MS);
    EXPECT_FALSE(child.killed);
    const std::string stored = read_file(settings);
    for (const auto& name : qt_like) {
        EXPECT_NE(stored.find(work / name), std::string::npos) << name << " not chosen:\n"
                                                               << stored;
    }
    EXPECT_EQ(writes.count(), 1);
}

struct DescriptorCase {
    const char* name;
    bool window;
    int descriptors;  // the limit, standard input, output and error among them
};

TEST(ProgramStart, TooFewDescriptorsToStartIsToldInOneLine) {
    if (sanitized_build()) {
        GTEST_SKIP() << "The sanitizers' own checks need descriptors: with none left, the "
                        "vptr check reports a fault that is not there.";
    }
    const std::vector<DescriptorCase> cases = {
        {"console, none beyond the standard ones but one", false, 4},
        {"window, none beyond the standard ones but one", true, 4},
        // Enough for the program's own, too few for the window's toolkit.
        {"window, a few", true, 6},
    };
    // A descriptor this process inherited (from whoever runs the tests) would take one
    // of the few places in the program.
    ASSERT_EQ(::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir config, runtime, files;
        write_file(files / "f.txt", "kept");
        Launch launch = c.window ? desktop(config, runtime) : Launch{};
        launch.args = c.window ? std::vector<std::string>{files / "f.txt"}
                               : std::vector<std::string>{"--cli", "-p", "pw", files / "f.txt"};
        launch.wrapper = {"/usr/bin/prlimit", "--nofile=" + std::to_string(c.descriptors)};
        Child child(launch);
        RunResult run = child.finish_within(LIMIT_MS);
        EXPECT_FALSE(child.killed);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "ostrivan: cannot start: Too many open files\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(list_names(files.path()), std::vector<std::string>{"f.txt"});
    }
}

}  // namespace
}  // namespace ostrivan::testing
