// Two runs of the program on one tree at once, one of them deleting its inputs. Each run
// holds an advisory lock on the file in hand for its turn (shared to read it, exclusive
// to delete or replace it), so a run never reads another run's overwrite passes, never
// deletes a file another run is reading and never replaces a file another run works on:
// the run that comes second fails that file with "{name} is being processed by another
// run", and every input's data is still where it was or in its container.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "fault_support.h"

namespace ostrivan::testing {
namespace {

constexpr int FILES = 4;
constexpr std::size_t SIZE = 3u << 20;  // several chunks: held halfway through them

/// A one-shot signal between the two runs' threads.
class Signal {
  public:
    void raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return raised_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

struct RunSpec {
    core::Mode mode;
    bool shred;
};

struct OverlapCase {
    const char* label;
    RunSpec first;     // held halfway through the file "f2" (or "f2.enc") ...
    RunSpec second;    // ... while this one runs from start to end
    const char* busy;  // the file the second run meets in the first's hands
};

/// The name of input `i` as a plain file.
std::string plain_name(int i) {
    return "f" + std::to_string(i);
}

TEST(OverlappingRuns, TheRunThatComesSecondFailsTheFileInHandAndNoDataIsLost) {
    const OverlapCase cases[] = {
        {"a plain encryption holds a file that a shredding encryption reaches",
         {core::Mode::encrypt, false},
         {core::Mode::encrypt, true},
         "f2"},
        {"a shredding encryption holds a file that a plain encryption reaches",
         {core::Mode::encrypt, true},
         {core::Mode::encrypt, false},
         "f2"},
        {"an encryption reads a file that a decryption would restore over",
         {core::Mode::encrypt, false},
         {core::Mode::decrypt, true},
         "f2"},
        {"a shredding decryption holds a container that an encryption would replace",
         {core::Mode::decrypt, true},
         {core::Mode::encrypt, false},
         "f2.enc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path tree = dir / "d";
        fs::create_directory(tree);
        std::vector<std::string> data;
        for (int i = 0; i < FILES; ++i) {
            write_pattern_file(tree / plain_name(i), SIZE, static_cast<std::uint32_t>(i + 1));
            data.push_back(file_fingerprint(tree / plain_name(i)));
        }
        // Where a run decrypts, the tree holds the containers of the same data and, but
        // for f2, no plain file.
        if (c.first.mode == core::Mode::decrypt || c.second.mode == core::Mode::decrypt) {
            Recorder maker;
            ASSERT_EQ(maker.run({tree}, core::Mode::encrypt).message,
                      "Successfully processed 4/4 files");
            for (int i = 0; i < FILES; ++i) {
                if (i != 2) fs::remove(tree / plain_name(i));
            }
        }

        Recorder first(core::JobOptions{false, c.first.shred});
        Recorder second(core::JobOptions{false, c.second.shred});
        Signal first_holds;
        Signal second_done;
        std::atomic<bool> held{false};
        // The first run is held halfway through reading the file, whichever thread reads.
        first.context.seams.input_read = [&](const std::string& name, std::uint64_t offset) {
            if (name != c.busy || offset < SIZE / 2 || held.exchange(true)) return;
            first_holds.raise();
            second_done.wait();
        };
        first.on_event = [&](const core::RunEvent& event) {
            // A decryption is held at its first report of bytes done, in its one read.
            if (c.first.mode != core::Mode::decrypt || event.kind != core::EventKind::bytes_done ||
                fs::path(event.path).filename() != c.busy || held.exchange(true)) {
                return;
            }
            first_holds.raise();
            second_done.wait();
        };
        std::optional<BatchResult> first_done;
        std::thread first_run([&] { first_done.emplace(first.run({tree}, c.first.mode)); });
        first_holds.wait();
        const BatchResult second_result = second.run({tree}, c.second.mode);
        second_done.raise();
        first_run.join();
        ASSERT_TRUE(held) << "the first run never reached " << c.busy;
        ASSERT_TRUE(first_done.has_value());

        // The second run met the file in the first's hands, said so, and went on.
        const std::string verb =
            c.second.mode == core::Mode::encrypt ? "Error encrypting " : "Error decrypting ";
        const std::string second_input = c.second.mode == core::Mode::encrypt ? "f2" : "f2.enc";
        const Report refused{
            0, verb + second_input + ": " + c.busy + " is being processed by another run"};
        EXPECT_NE(std::find(second.reports.begin(), second.reports.end(), refused),
                  second.reports.end())
            << "reports of the second run: " << ::testing::PrintToString(second.reports);
        EXPECT_EQ(second_result.failed, 1u);
        // The first run was never refused a file (those the second deleted meanwhile are
        // missing at their turn, which is no loss).
        for (const auto& report : first.reports) {
            EXPECT_EQ(report.second.find("another run"), std::string::npos) << report.second;
        }

        // Every input's data is still there: as the file itself, or in its container,
        // and nothing holds anything else.
        EXPECT_TRUE(temporaries(tree).empty());
        for (int i = 0; i < FILES; ++i) {
            SCOPED_TRACE(plain_name(i));
            const fs::path file = tree / plain_name(i);
            const fs::path container = tree / (plain_name(i) + ".enc");
            bool somewhere = false;
            if (fs::exists(file)) {
                EXPECT_EQ(file_fingerprint(file), data[static_cast<std::size_t>(i)]);
                somewhere = true;
            }
            if (fs::exists(container)) {
                TempDir scratch;
                write_file(scratch / "restored", decrypted_bytes(container));
                EXPECT_EQ(file_fingerprint(scratch / "restored"), data[static_cast<std::size_t>(i)])
                    << "a container of something else";
                somewhere = true;
            }
            EXPECT_TRUE(somewhere) << "the data is gone";
        }
    }
}

}  // namespace
}  // namespace ostrivan::testing
