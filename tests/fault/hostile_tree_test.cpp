// Hostile folder trees: very deep nesting, symbolic-link loops, FIFOs and device files
// inside a walked folder, and a file swapped for a FIFO, a device or a terminal after the
// walk. None of them may block a run, be processed as a file or become the program's
// terminal.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

/// Ends the test process if a test blocks (on a FIFO, say) for longer than `seconds`.
class Watchdog {
  public:
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

TEST(HostileTree, ThousandLevelsDeepRoundTrip) {
    TempDir dir;
    std::string deep = dir / "tree";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    for (int level = 0; level < 1000; ++level) {
        deep += "/d";
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << level;
    }
    write_file(deep + "/deep.txt", "at the bottom");
    write_file(dir / "tree/top.txt", "at the top");
    const Snapshot original = snapshot(dir.path());

    const Outcome enc = run_program({"--cli", "-s", "-p", PASSWORD, dir / "tree"});
    EXPECT_EQ(enc.status, 0);
    EXPECT_NE(enc.out.find("] Processing deep.txt...\n"), std::string::npos) << enc.out;
    EXPECT_NE(enc.out.find("] Processing top.txt...\n"), std::string::npos) << enc.out;
    EXPECT_EQ(decrypted_bytes(deep + "/deep.txt.enc"), "at the bottom");
    EXPECT_FALSE(fs::exists(deep + "/deep.txt"));

    const Outcome dec = run_program({"--cli", "-d", "-s", "-p", PASSWORD, dir / "tree"});
    EXPECT_EQ(dec.out.find("Error"), std::string::npos) << dec.out;
    EXPECT_EQ(snapshot(dir.path()), original);
}

/// Link loops made by a test, removed before its folder is (the clean-up's walk
/// cannot get past them).
class LoopLinks {
  public:
    ~LoopLinks() {
        std::error_code ec;
        for (const auto& link : links_) fs::remove(link, ec);
    }
    void add(const std::string& target, const std::string& link) {
        fs::create_symlink(target, link);
        links_.push_back(link);
    }

  private:
    std::vector<std::string> links_;
};

/// Special entries for a walked folder; each exists with and without the suffix, so
/// that both modes' filters meet them.
void add_special_entries(const fs::path& folder, const std::string& suffix, LoopLinks& loops) {
    const std::string base = (folder / "").string();
    ASSERT_EQ(::mkfifo((base + "fifo" + suffix).c_str(), 0600), 0);
    fs::create_symlink("/dev/null", base + "null" + suffix);
    fs::create_symlink("/dev/zero", base + "zero" + suffix);  // endless if ever read
    loops.add("self" + suffix, base + "self" + suffix);
    loops.add("pong" + suffix, base + "ping" + suffix);
    loops.add("ping" + suffix, base + "pong" + suffix);
    fs::create_symlink("..", base + "up" + suffix);
    fs::create_symlink(".", base + "here" + suffix);
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod((base + "device" + suffix).c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
}

/// A run over two files whose order the walk chooses, without errors.
void expect_two_files(const Outcome& run, const std::string& a, const std::string& b) {
    EXPECT_EQ(run.status, 0);
    auto lines = [](const std::string& first, const std::string& second) {
        return "[0%] Processing " + first + "...\n[50%] Processing " + second +
               "...\n[100%] Complete!\n\nOperation complete!\n";
    };
    const std::string progress = run.out.substr(run.out.find("\n\n") + 2);
    EXPECT_TRUE(progress == lines(a, b) || progress == lines(b, a)) << run.out;
}

TEST(HostileTree, SpecialEntriesInAWalkedFolderAreNeverOpened) {
    TempDir dir;
    LoopLinks loops;
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree / "sub");
    add_special_entries(tree, "", loops);
    add_special_entries(tree, ".enc", loops);
    add_special_entries(tree / "sub", ".enc", loops);
    write_file((tree / "plain.txt").string(), "plain");
    write_file((tree / "sub/inner.txt").string(), "inner");
    const Snapshot before = snapshot(dir.path());

    // A run that opened a FIFO would block, and one that read /dev/zero would not end.
    const Outcome enc = run_program({"--cli", "-p", PASSWORD, tree.string()});
    EXPECT_EQ(enc.status, 0);
    expect_two_files(enc, "plain.txt", "inner.txt");
    const Outcome dec = run_program({"--cli", "-d", "-p", PASSWORD, tree.string()});
    expect_two_files(dec, "plain.txt.enc", "inner.txt.enc");

    // The restored files replaced the originals with the same bytes; only the
    // containers are new, and every special entry is as it was.
    expect_changes(dir.path(), before,
                   {{"tree/plain.txt.enc", Expect::container_of, "plain"},
                    {"tree/sub/inner.txt.enc", Expect::container_of, "inner"}});
}

struct Swap {
    const char* label;
    core::Mode mode;
    std::function<void(const std::string& path)> apply;
    /// The victim is this user's link to a regular file when listed: a link where none
    /// was listed is refused before it is opened, so only a listed link is retargeted.
    bool listed_as_link = false;
};

TEST(HostileTree, FileSwappedForAFifoOrDeviceAfterTheWalkIsRefusedWithoutBlocking) {
    auto fifo = [](const std::string& p) {
        fs::remove(p);
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    };
    auto zero = [](const std::string& p) {
        fs::remove(p);
        fs::create_symlink("/dev/zero", p);
    };
    const Swap swaps[] = {{"FIFO", core::Mode::encrypt, fifo},
                          {"FIFO", core::Mode::decrypt, fifo},
                          {"link retargeted to /dev/zero", core::Mode::encrypt, zero, true},
                          {"link retargeted to /dev/zero", core::Mode::decrypt, zero, true}};
    Watchdog watchdog(60);
    for (const auto& swap : swaps) {
        const bool dec = swap.mode == core::Mode::decrypt;
        SCOPED_TRACE(std::string(swap.label) + (dec ? ", decrypting" : ", encrypting"));
        TempDir dir;
        const std::string victim_name = dec ? "victim.enc" : "victim";
        const std::string next_name = dec ? "next.txt.enc" : "next.txt";
        const std::string victim = dir / victim_name, next = dir / next_name;
        if (swap.listed_as_link) {
            write_file(dir / "real", std::string(100, 'v'));
            fs::create_symlink(dir / "real", victim);
        } else {
            write_file(victim, std::string(100, 'v'));
        }
        write_file(dir / "next.txt", "next");
        if (dec) {
            Recorder maker;
            ASSERT_TRUE(encrypt_path(maker.context, dir / "next.txt"));
            fs::remove(dir / "next.txt");
        }

        Recorder rec;
        rec.on_report = [&](const std::string& message) {
            if (message == "Processing " + victim_name + "...") swap.apply(victim);
        };
        rec.run({victim, next}, swap.mode);
        const std::string verb = dec ? "decrypting " : "encrypting ";
        EXPECT_EQ(rec.reports, (Reports{{0, "Processing " + victim_name + "..."},
                                        {0, "Error " + verb + victim_name + ": not a regular file"},
                                        {50, "Processing " + next_name + "..."},
                                        {100, "Complete!"}}));
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(list_names(dir.path()).size(), swap.listed_as_link ? 4u : 3u)
            << "victim, next, the next's output and the file the link led to";
    }
}

TEST(HostileTree, TerminalSwappedInAfterTheListingIsRefusedAndNeverTaken) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    const std::string terminal = ::ptsname(master);
    for (const core::Mode mode : {core::Mode::encrypt, core::Mode::decrypt}) {
        const bool dec = mode == core::Mode::decrypt;
        SCOPED_TRACE(dec ? "decrypting" : "encrypting");
        TempDir dir;
        const std::string name = dec ? "victim.enc" : "victim";
        const std::string victim = dir / name;
        // Listed as this user's link to a file; at its turn the link leads to the terminal.
        write_file(dir / "real", "listed as a file");
        fs::create_symlink(dir / "real", victim);
        // A session leader without a terminal makes the first terminal it opens its own,
        // unless the open says not to: that is what a run in a fresh session would do.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setsid() < 0) ::_exit(3);
            Recorder rec;
            rec.on_report = [&](const std::string& message) {
                if (message != "Processing " + name + "...") return;
                fs::remove(victim);
                fs::create_symlink(terminal, victim);
            };
            rec.run({victim}, mode);
            const std::string refusal =
                std::string(dec ? "Error decrypting " : "Error encrypting ") + name +
                ": not a regular file";
            if (rec.reports.size() != 3 || rec.reports[1].second != refusal) ::_exit(2);
            ::_exit(::open("/dev/tty", O_RDONLY | O_NOCTTY) >= 0 ? 1 : 0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 2) << "the terminal was not refused as a file";
        EXPECT_NE(WEXITSTATUS(status), 1) << "the terminal became the program's own";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ::close(master);
}

}  // namespace
}  // namespace ostrivan::testing
