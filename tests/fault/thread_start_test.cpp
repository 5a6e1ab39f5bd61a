// A system that cannot start another thread: the file at hand fails with the reason,
// nothing is left behind and the run goes on, whichever thread could not start.

#include <cerrno>
#include <thread>

#include "core/base/error.h"
#include "fault_support.h"
#include "thread_launch_seam.h"

namespace ostrivan::testing {
namespace {

// Makes thread starts fail on purpose through FailingThreadStarts, whose argument is how many
// starts still succeed first, and compares snapshots of the folder taken before and after. The
// first test runs single encryptions and decryptions, picking that count so that one particular
// thread is the one refused. The second refuses every start during a run over two files and checks
// the reports and the closing message.
TEST(ThreadStart, AFailureToStartAThreadFailsTheFileAndLeavesNothingBehind) {
    // hardware_concurrency() may return 0, so the clamp gives at least 1 and at most 8; 16 cores
    // give 8. This has to equal the number of deflating threads the encryption starts: with that
    // many starts allowed, the next one, its flow, is refused. Any other number would refuse a
    // different thread from the one the label names.
    const int deflaters = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const std::string reason = "cannot start a thread: " + core::errno_text(EAGAIN);
    const struct {
        const char* label;
        core::Mode mode;
        bool compressed;
        int starts;  // that succeed before the failure
    } cases[] = {
        {"encryption, its flow", core::Mode::encrypt, false, 0},
        {"compressed encryption, its first deflating thread", core::Mode::encrypt, true, 0},
        {"compressed encryption, its flow", core::Mode::encrypt, true, deflaters},
        {"decryption", core::Mode::decrypt, false, 0},
        {"compressed decryption", core::Mode::decrypt, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string input = dir / "in.txt";
        write_pattern_file(input, 3u << 20);
        std::string target = input;
        if (c.mode == core::Mode::decrypt) {
            Recorder maker(core::JobOptions{c.compressed, true});
            // Made before any start is refused and before the snapshot, which therefore holds both
            // in.txt and in.txt.enc.
            ASSERT_TRUE(encrypt_path(maker.context, input));
            target = input + ".enc";
        }
        const Snapshot before = snapshot(dir.path());
        Recorder rec(core::JobOptions{c.compressed, true});
        {
            FailingThreadStarts failing(c.starts);
            EXPECT_FALSE(c.mode == core::Mode::encrypt ? encrypt_path(rec.context, target)
                                                       : decrypt_path(rec.context, target));
        }
        const char* verb =
            c.mode == core::Mode::encrypt ? "Error encrypting " : "Error decrypting ";
        EXPECT_EQ(rec.reports,
                  (Reports{{0, verb + fs::path(target).filename().string() + ": " + reason}}));
        EXPECT_EQ(snapshot(dir.path()), before) << "something changed, or was left behind";
    }
}

TEST(ThreadStart, ARunWithoutThreadsToBeHadFailsEachFileAndGoesOn) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "b.txt", "b");
    const Snapshot before = snapshot(dir.path());
    Recorder rec;
    FailingThreadStarts failing(0);
    const BatchResult done = rec.run({dir / "a.txt", dir / "b.txt"}, core::Mode::encrypt);
    const std::string reason = "cannot start a thread: " + core::errno_text(EAGAIN);
    // The second file begins at 50 because one file of two is over, though it failed; the error
    // lines carry 0 whatever the progress.
    EXPECT_EQ(rec.reports, (Reports{{0, "Processing a.txt..."},
                                    {0, "Error encrypting a.txt: " + reason},
                                    {50, "Processing b.txt..."},
                                    {0, "Error encrypting b.txt: " + reason},
                                    {100, "Complete!"}}));
    EXPECT_EQ(done.message, "Processed 0/2 files successfully, 2 failed");
    EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace ostrivan::testing
