// The run's progress model, which the console's live line and the window's bar share:
// runs played with a clock of the test's own, checked at every moment a front end
// could look.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/batch/progress.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

using core::EventKind;
using core::RunEvent;

constexpr std::uint64_t MB = 1'000'000;

/// One file of a played run: its size, how long it takes, and a stall in its middle.
struct PlayedFile {
    std::uint64_t size;
    std::int64_t ms;            // working time
    std::int64_t stall_ms = 0;  // with nothing done, halfway through
    bool fails = false;         // gives up halfway
};

/// What a front end saw at one moment.
struct Look {
    std::int64_t at;
    std::size_t file;
    std::optional<std::int64_t> left;
    int percent;
    std::string text;
    std::int64_t truly_left;  // the time the played run still took from then
    bool failed = false;      // a file just gave up: the rest of it is no longer to come
};

/// Plays a run of `files`, one after the other, sending the events a run sends (bytes
/// done every 250 ms) and looking at the model after each.
std::vector<Look> play(const std::vector<PlayedFile>& files, core::RunProgress& progress,
                       std::int64_t& now) {
    std::int64_t total_ms = 0;
    for (const auto& f : files) total_ms += f.fails ? f.ms / 2 : f.ms + f.stall_ms;
    const std::int64_t start = now;
    std::vector<Look> looks;
    auto look = [&](std::size_t file, bool failed = false) {
        const std::string text = progress.text();
        looks.push_back({now, file, progress.time_left_ms(), progress.percent(), text,
                         total_ms - (now - start), failed});
    };
    auto send = [&](RunEvent event) { progress.update(event); };
    RunEvent sized;
    sized.kind = EventKind::run_sized;
    sized.count = files.size();
    for (const auto& f : files) sized.size += f.size;
    send(sized);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PlayedFile& f = files[i];
        RunEvent event;
        event.index = i;
        event.count = files.size();
        event.size = f.size;
        event.kind = EventKind::file_started;
        send(event);
        look(i);
        const std::int64_t worked = f.fails ? f.ms / 2 : f.ms;
        std::int64_t t = 0, stalled = 0;
        while (t < worked) {
            const bool stalling = f.stall_ms > 0 && t >= f.ms / 2 && stalled < f.stall_ms;
            const std::int64_t step =
                std::min<std::int64_t>(250, stalling ? f.stall_ms - stalled : worked - t);
            now += step;
            if (stalling) {
                stalled += step;
            } else {
                t += step;
            }
            event.kind = EventKind::bytes_done;
            event.done = static_cast<std::uint64_t>(
                static_cast<double>(f.size) * static_cast<double>(t) / static_cast<double>(f.ms));
            send(event);
            look(i);
        }
        event.kind = f.fails ? EventKind::file_failed : EventKind::file_done;
        send(event);
        look(i, f.fails);
    }
    return looks;
}

struct ProgressCase {
    const char* name;
    std::vector<PlayedFile> files;
    double tolerance;  // how far from the truth the time left may be, as a share of the
                       // run's time, once the run has gone on for a quarter of it
};

TEST(RunProgress, TimeLeftFollowsTheRunWithoutJumpsAtFileBoundaries) {
    std::vector<PlayedFile> small_and_large;
    for (int i = 0; i < 10; ++i) small_and_large.push_back({1 * MB, 40});
    small_and_large.push_back({2000 * MB, 8000});
    for (int i = 0; i < 10; ++i) small_and_large.push_back({1 * MB, 40});
    const std::vector<ProgressCase> cases = {
        {"ten equal files", std::vector<PlayedFile>(10, {300 * MB, 3000}), 0.02},
        // The rate is the run's: the small files' cost per byte weighs on the estimate
        // until the large file's own pace has taken over.
        {"one large among small ones", small_and_large, 0.15},
        {"a file that fails halfway",
         {{500 * MB, 2000}, {500 * MB, 2000, 0, true}, {500 * MB, 2000}},
         0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t now = 0;
        core::RunProgress progress([&now] { return now; });
        const auto looks = play(c.files, progress, now);
        const std::int64_t total = looks.back().at;
        std::optional<std::int64_t> before;
        int percent = 0;
        // Nobody can tell ahead that a file will give up: the estimate is held to the
        // truth once the last file that does has done so.
        bool failures_behind = std::none_of(c.files.begin(), c.files.end(),
                                            [](const PlayedFile& f) { return f.fails; });
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const Look& l = looks[i];
            SCOPED_TRACE("at " + std::to_string(l.at) + " ms, file " + std::to_string(l.file));
            EXPECT_GE(l.percent, percent) << "the bar went back";
            percent = l.percent;
            if (l.at < 1000) {
                EXPECT_FALSE(l.left) << "an estimate before the run went on a second";
                EXPECT_EQ(l.text, "");
                continue;
            }
            ASSERT_TRUE(l.left);
            if (l.failed) failures_behind = true;
            if (l.at >= total / 4 && failures_behind) {
                EXPECT_LE(std::abs(static_cast<double>(*l.left - l.truly_left)),
                          c.tolerance * static_cast<double>(total) + 250.0)
                    << "said " << *l.left << " ms left, truly " << l.truly_left;
            }
            // Between two looks at most 250 ms pass: the time left falls by about that,
            // or changes with the rate, but never leaps at a file's boundary; only a file
            // that gave up takes the rest of its work away at once.
            if (before && !l.failed) {
                EXPECT_LE(std::abs(static_cast<double>(*l.left - *before)),
                          250.0 + 0.1 * static_cast<double>(*before))
                    << "jumped from " << *before << " to " << *l.left;
            }
            before = l.left;
        }
    }
}

TEST(RunProgress, AStalledFileSaysSoAndTheBarDoesNotMove) {
    std::int64_t now = 0;
    core::RunProgress progress([&now] { return now; });
    const auto looks = play({{400 * MB, 4000, 10'000}}, progress, now);
    // During the stall, halfway through: from 2 s of work to 12 s.
    std::optional<std::int64_t> left;
    std::vector<std::string> texts;
    for (const Look& l : looks) {
        if (l.at <= 2000 || l.at >= 12000) continue;
        EXPECT_EQ(l.percent, 50);
        ASSERT_TRUE(l.left);
        if (left) {
            EXPECT_GE(*l.left, *left) << "the time left fell while nothing was done";
        }
        left = l.left;
        if (texts.empty() || texts.back() != l.text) texts.push_back(l.text);
    }
    ASSERT_TRUE(left);
    EXPECT_GT(*left, 10'000) << "after 10 s without progress the rest took " << *left;
    EXPECT_GT(texts.size(), 10u) << "the text froze on an old estimate";
}

TEST(RunProgress, TextChangesAtMostFourTimesASecondAndAgreesWithTheFullBarAtTheEnd) {
    std::int64_t now = 0;
    core::RunProgress progress([&now] { return now; });
    RunEvent event;
    event.kind = EventKind::run_sized;
    event.count = 2;
    event.size = 200 * MB;
    progress.update(event);
    event.kind = EventKind::file_started;
    event.size = 100 * MB;
    progress.update(event);
    EXPECT_EQ(progress.text(), "");
    // Bytes every 50 ms: the text changes only every 250 ms.
    std::vector<std::int64_t> changes;
    std::string shown;
    for (int step = 1; step <= 40; ++step) {
        now += 50;
        event.kind = EventKind::bytes_done;
        event.done = static_cast<std::uint64_t>(step) * MB;
        progress.update(event);
        if (progress.text() != shown) {
            shown = progress.text();
            changes.push_back(now);
        }
    }
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), 1000) << "no text before the run went on a second";
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_GE(changes[i] - changes[i - 1], 250);
    // 40 MB in 2 s: 20 MB/s, with 160 MB to go.
    EXPECT_EQ(shown, "file 1 of 2 - 20% - 20 MB/s - 0:08 left");

    event.kind = EventKind::file_done;
    progress.update(event);
    event.kind = EventKind::completed;
    core::RunOutcome done;
    done.worked_through_list = true;
    event.outcome = std::make_shared<const core::RunOutcome>(done);
    progress.update(event);
    EXPECT_EQ(progress.percent(), 100);
    EXPECT_EQ(progress.text(), "") << "the bar's own 100% says it";
}

TEST(RunProgress, DurationsAndRates) {
    EXPECT_EQ(core::duration_text(0), "0:00");
    EXPECT_EQ(core::duration_text(1), "0:01");  // never says nothing is left while something is
    EXPECT_EQ(core::duration_text(59999), "1:00");
    EXPECT_EQ(core::duration_text(3600 * 1000), "1:00:00");
    EXPECT_EQ(core::duration_text((3600 + 62) * 1000), "1:01:02");
    EXPECT_EQ(core::rate_text(9.94e6), "9.9 MB/s");
    EXPECT_EQ(core::rate_text(10e6), "10 MB/s");
    EXPECT_EQ(core::rate_text(310.7e6), "310 MB/s");
}

}  // namespace
}  // namespace ostrivan::testing
