// What an encryption leaves in the program's memory: looked at as the process ends
// (held there by this test, its tracer, with its memory whole), after a run that went
// through and after one stopped halfway, no piece of the file's data and no form of the
// password stands in its heap, freed or not.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_support.h"
#include "heap_scan.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

/// A child of this process, traced from its start so that its main thread, the one that
/// runs the batch, can be held still: at a system call while the run goes on, and at the
/// end, before the process's memory goes. The other threads go on meanwhile, but no file
/// is finished, nor the run, without the main thread.
class Held {
  public:
    explicit Held(pid_t pid) : pid_(pid) {
        attached_ =
            ::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_TRACESYSGOOD) == 0;
    }
    ~Held() {
        if (attached_) ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    [[nodiscard]] bool attached() const { return attached_; }
    /// Holds the main thread at the next system call it enters or leaves; false once
    /// the process ended.
    [[nodiscard]] bool to_next_system_call() {
        if (held_) {
            ::ptrace(PTRACE_SYSCALL, pid_, nullptr, nullptr);
        } else if (::ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) != 0) {
            return false;
        }
        return wait_held(PTRACE_SYSCALL) && !at_end_;
    }
    /// Lets the main thread go on until the process ends, and holds it there; false if
    /// it ended without being held.
    [[nodiscard]] bool hold_at_end() {
        while (!at_end_) {
            if (held_) ::ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
            if (!wait_held(PTRACE_CONT)) return false;
        }
        return true;
    }
    /// Lets the process end; `Child::finish` then reaps it.
    void let_go() {
        ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
        attached_ = false;
    }

  private:
    /// Waits until the main thread is held: at a system call, at the stop asked for, or
    /// at its end. A signal on its way to it is passed on, going on as `request` says.
    bool wait_held(__ptrace_request request) {
        held_ = false;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, __WALL) != pid_ || !WIFSTOPPED(status)) return false;
            const int event = status >> 16;
            if (event == PTRACE_EVENT_EXIT) at_end_ = true;
            if (event == PTRACE_EVENT_EXIT || event == PTRACE_EVENT_STOP ||
                WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                held_ = true;
                return true;
            }
            ::ptrace(request, pid_, nullptr, WSTOPSIG(status));
        }
    }

    pid_t pid_;
    bool attached_ = false;
    bool held_ = false;
    bool at_end_ = false;
};

/// The bytes the process `pid` has read so far.
std::uint64_t bytes_read_by(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string field; io >> field;) {
        std::uint64_t value = 0;
        io >> value;
        if (field == "rchar:") return value;
    }
    return 0;
}

/// A file of random bytes with `marker` at the start of every 4 KiB.
std::string marked_data(std::size_t size, const std::string& marker) {
    std::string data = pattern_bytes(size, 77);
    for (std::size_t at = 0; at + marker.size() <= size; at += 4096) {
        data.replace(at, marker.size(), marker);
    }
    return data;
}

/// The password as UTF-16 or UCS-4 (little-endian), `width` bytes a character.
std::string widened(const std::string& text, std::size_t width) {
    std::string wide;
    for (const char c : text) {
        wide += c;
        wide.append(width - 1, '\0');
    }
    return wide;
}

struct MemoryCase {
    const char* label;
    std::size_t size;
    bool compress;
    bool stopped;       // stopped once half the file was read
    bool from_command;  // the password by -p, else from the environment
};

TEST(CliMemory, EncryptionLeavesNeitherDataNorPasswordInTheHeap) {
    if (!HEAP_SCAN_WORKS) GTEST_SKIP() << "the sanitizers' allocators keep freed blocks elsewhere";
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program's memory is closed to other processes but root's";
    const std::string marker = "Plaintext-marker-5b2e91-of-the-file";
    // Lower case: a copy that a library makes lower-cased is a copy too. A freed block
    // begins with the allocator's pointers, so what is looked for is the rest of it.
    const std::string password = "my-lower-case-passphrase-for-a-heap-scan-17";
    const std::string password_tail = password.substr(16);
    const std::vector<std::string> needles = {marker, password_tail, widened(password_tail, 2),
                                              widened(password_tail, 4)};
    const std::vector<MemoryCase> cases = {
        {"small file, through", 40 << 10, false, false, true},
        {"small file compressed, through", 600 << 10, true, false, false},
        {"large file, stopped halfway", 64 << 20, false, true, true},
        {"large file compressed, stopped halfway", 24 << 20, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string data = marked_data(c.size, marker);
        write_file(dir / "f.bin", data);
        Launch launch{{"--cli"}, {}, {{"OSTRIVAN_PASSWORD", std::nullopt}}, -1, -1, -1};
        if (c.compress) launch.args.push_back("-c");
        if (c.from_command) {
            launch.args.insert(launch.args.end(), {"-p", password});
        } else {
            launch.env = {{"OSTRIVAN_PASSWORD", password}};
        }
        launch.args.push_back(dir / "f.bin");
        Child child(launch);
        Held held(child.pid());
        ASSERT_TRUE(held.attached());

        if (c.stopped) {
            // Held at each system call until half the file was read, the run cannot
            // outpace the look.
            while (bytes_read_by(child.pid()) < c.size / 2) {
                ASSERT_TRUE(held.to_next_system_call()) << "the run ended before half was read";
            }
            // Halfway the password is in use, and data on its way: the look finds them.
            const std::vector<int> during = copies_in_process_heap(child.pid(), needles);
            ASSERT_EQ(during.size(), needles.size());
            EXPECT_GE(during[1], 1) << "the password in use was not found";
            if (c.compress) {
                EXPECT_GE(during[0], 1) << "the data being compressed was not found";
            }
            // SIGINT, as Ctrl+C sends it, to the run's own thread: taken as it goes on.
            ASSERT_EQ(::syscall(SYS_tgkill, child.pid(), child.pid(), SIGINT), 0);
        }
        ASSERT_TRUE(held.hold_at_end());
        const std::vector<int> left = copies_in_process_heap(child.pid(), needles);
        held.let_go();
        const RunResult run = child.finish();

        ASSERT_EQ(left.size(), needles.size());
        EXPECT_EQ(left[0], 0) << "pieces of the file's data";
        EXPECT_EQ(left[1], 0) << "the password";
        EXPECT_EQ(left[2], 0) << "the password in UTF-16";
        EXPECT_EQ(left[3], 0) << "the password in UCS-4";
        if (c.stopped) {
            EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
            EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"f.bin"});
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::exists(dir / "f.bin.enc"));
        }
        EXPECT_TRUE(read_file(dir / "f.bin") == data);
    }
}

}  // namespace
}  // namespace ostrivan::testing
