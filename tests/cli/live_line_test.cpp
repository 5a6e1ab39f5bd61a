// The live line on standard error: how it shows and is erased, and that the real
// program writes it on a terminal only, for a file in hand over a second.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/live_line.h"
#include "cli/run_support.h"
#include "cli/stop_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

const std::string ERASE = "\r\x1b[K";

/// A live line writing into memory.
struct Recorder {
    explicit Recorder(bool enabled)
        : stream(open_memstream(&buffer, &length)), line(stream, enabled) {}
    ~Recorder() {
        std::fclose(stream);
        std::free(buffer);
    }
    std::string written() {
        std::fflush(stream);
        return std::string(buffer, length);
    }
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* stream;
    LiveLine line;
};

TEST(LiveLine, ShowsInPlaceAndErasesBeforeOtherOutput) {
    Recorder r(true);
    r.line.show("");
    r.line.clear();
    EXPECT_EQ(r.written(), "");  // nothing to say, nothing shown, nothing to erase

    r.line.show("file 1 of 2 - 30% - 60 MB/s - 0:02 left");
    r.line.show("file 1 of 2 - 45% - 60 MB/s - 0:01 left");
    const std::string shown = ERASE + "file 1 of 2 - 30% - 60 MB/s - 0:02 left" + ERASE +
                              "file 1 of 2 - 45% - 60 MB/s - 0:01 left";
    EXPECT_EQ(r.written(), shown);
    r.line.clear();
    r.line.clear();  // nothing more to erase
    EXPECT_EQ(r.written(), shown + ERASE);
}

TEST(LiveLine, DisabledWritesNothing) {
    Recorder r(false);
    r.line.show("file 1 of 1 - 50% - 1.0 MB/s - 0:01 left");
    r.line.clear();
    EXPECT_EQ(r.written(), "");
}

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

/// Runs the program over three large files with standard error on `err` (and standard
/// output on `out`, -1 for a pipe of its own), holding it stopped inside a file for
/// over a second each time, until a live line shows in what `read_fd` gives or the
/// run ends. `write_end` (the parent's copy of what the program writes to) is closed
/// once the program has it. Returns what `read_fd` gave.
std::string run_with_pauses(int out, int err, int read_fd, int write_end) {
    TempDir dir;
    std::vector<std::string> args{"--cli", "-p", STRONG_PASSWORD};
    for (const char* name : {"big0", "big1", "big2"}) {
        write_sparse_file(dir / name, 64 << 20);
        args.push_back(dir / name);
    }
    Child child(Launch{args, {}, {}, -1, out, err});
    ::close(write_end);
    std::string shown;
    auto read_available = [&] {
        char buffer[4096];
        for (pollfd p{read_fd, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
            const ssize_t n = ::read(read_fd, buffer, sizeof buffer);
            if (n <= 0) return;
            shown.append(buffer, static_cast<std::size_t>(n));
        }
    };
    auto ended = [&] {
        const char state = process_state(child.pid());
        return state == 'Z' || state == '?';
    };
    while (shown.find("MB/s") == std::string::npos &&
           stop_while_writing(child.pid(), dir.path().string())) {
        // The file has now taken over a second, whatever the machine's speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        read_available();
        const std::size_t files_begun = count_of(shown, "] Processing ");
        ::kill(child.pid(), SIGCONT);
        // Until a live line shows, the next file begins (then it is caught again), or
        // the run ends.
        for (;;) {
            read_available();
            if (shown.find("MB/s") != std::string::npos) break;
            if (count_of(shown, "] Processing ") > files_begun || ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The rest: a terminal reports its end (EIO) once the program has gone.
    for (char buffer[4096];;) {
        const ssize_t n = ::read(read_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(child.finish().status, 0);
    return shown;
}

TEST(LiveLine, ProgramWritesItOnATerminalOnlyAndErasesItBeforeTheNextLine) {
    {
        SCOPED_TRACE("terminal");
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        const std::string screen = run_with_pauses(slave, slave, master, slave);
        ::close(master);
        ASSERT_NE(screen.find("MB/s"), std::string::npos) << screen;
        // Every output line starts on a fresh line: after a line feed, or after the
        // live line was erased.
        std::size_t lines = 0;
        for (auto at = screen.find("%] "); at != std::string::npos;
             at = screen.find("%] ", at + 1)) {
            const auto start = screen.rfind('[', at);
            ASSERT_NE(start, std::string::npos);
            const bool after_feed = start > 0 && screen[start - 1] == '\n';
            const bool after_erase = start >= ERASE.size() &&
                                     screen.compare(start - ERASE.size(), ERASE.size(), ERASE) == 0;
            EXPECT_TRUE(after_feed || after_erase) << screen.substr(0, start + 10);
            ++lines;
        }
        EXPECT_EQ(lines, 4u) << screen;  // three files and "Complete!"
    }
    {
        SCOPED_TRACE("pipe");
        Pipe err;
        const std::string written = run_with_pauses(-1, err.fd[1], err.fd[0], err.fd[1]);
        err.fd[1] = -1;  // closed above
        EXPECT_EQ(written, "");
    }
}

}  // namespace
}  // namespace ostrivan::testing
