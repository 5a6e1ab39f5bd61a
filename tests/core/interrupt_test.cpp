// A stopped job abandons the file in hand: nothing is published, no temporary file is
// left, the input is untouched, and the file is reported as interrupted.

#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

struct StopCase {
    const char* what;
    bool decrypt;
    bool compress;
    double stop_at;  // the fraction of the file done when the stop comes
};

TEST(Interrupt, StoppedFileLeavesNothingAndItsInputAsItWas) {
    const StopCase cases[] = {
        {"encrypt, before the first chunk", false, false, 0.0},
        {"encrypt, midway", false, false, 0.3},
        {"encrypt compressed, midway", false, true, 0.3},
        {"decrypt, before the first chunk", true, false, 0.0},
        {"decrypt, early", true, false, 0.2},
        {"decrypt, late", true, false, 0.7},
    };
    const std::string data = pattern_bytes(5 * (1u << 20) + 3, 11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string input = dir / (c.decrypt ? "data.bin.enc" : "data.bin");
        if (c.decrypt) {
            write_file(dir / "data.bin", data);
            RecordingContext maker;
            ASSERT_TRUE(encrypt_path(maker.context, dir / "data.bin"));
            fs::remove(dir / "data.bin");
        } else {
            write_file(input, data);
        }
        const std::string before = read_file(input);

        RecordingContext rc("correct horse", {c.compress, true});
        bool stop = c.stop_at == 0.0;
        rc.on_fraction = [&](double done) { stop = stop || done >= c.stop_at; };
        rc.context.cancelled = [&] { return stop; };
        const bool ok =
            c.decrypt ? decrypt_path(rc.context, input) : encrypt_path(rc.context, input);
        EXPECT_FALSE(ok);
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{fs::path(input).filename()});
        EXPECT_TRUE(read_file(input) == before) << "the input was altered";
        const std::string verb = c.decrypt ? "decrypting" : "encrypting";
        EXPECT_EQ(rc.reports,
                  (Reports{{0, "Error " + verb + " " + fs::path(input).filename().string() +
                                   ": Interrupted"}}));
    }
}

TEST(Interrupt, StopAfterTheOutputIsPublishedKeepsTheInputWithAWarning) {
    TempDir dir;
    write_file(dir / "a.txt", "plain");
    RecordingContext rc("correct horse", {false, true});
    // The stop comes once the container stands under its name.
    rc.context.cancelled = [&] { return fs::exists(dir / "a.txt.enc"); };
    EXPECT_TRUE(encrypt_path(rc.context, dir / "a.txt"));
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.enc"}));
    EXPECT_EQ(read_file(dir / "a.txt"), "plain");
    EXPECT_EQ(rc.reports, (Reports{{0, "Warning: Could not securely delete a.txt"}}));
}

}  // namespace
}  // namespace ostrivan::testing
