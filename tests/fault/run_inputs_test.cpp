// An output never replaces another input of the same run, before or after its turn:
// the file named like the output, the same folder reached by another name, another
// hard link of an input and the file a chosen link leads to are all inputs. The file
// in hand fails, the run goes on, and both files are kept.

#include <unistd.h>

#include "fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

TEST(RunInputs, FileNamedLikeAnotherInputsContainerIsNotReplaced) {
    // ostrivan --cli -s -p PW x x.enc: x's container would replace the user's x.enc
    // before its turn, and x.enc's own run would then shred it.
    TempDir dir;
    write_file(dir / "x", "plain x");
    write_file(dir / "x.enc", "the user's own file named x.enc");
    const Snapshot before = snapshot(dir.path());

    const Outcome run =
        run_program({"--cli", "-s", "-p", PASSWORD, "x", "x.enc"}, false, dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\n[0%] Processing x...\n"
                           "[0%] Error encrypting x: x.enc is also an input of this run\n"
                           "[50%] Processing x.enc...\n[100%] Complete!\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("Processed 1/2 files successfully, 1 failed"), std::string::npos)
        << run.err;
    // x is kept; x.enc was encrypted (and, as asked, shredded) in its own turn.
    expect_changes(dir.path(), before,
                   {{"x.enc", Expect::gone, ""},
                    {"x.enc.enc", Expect::container_of, "the user's own file named x.enc"}});
}

struct InputCase {
    const char* label;
    core::Mode mode;
    /// Makes the files and returns the chosen paths (relative to the folder).
    std::function<std::vector<std::string>(const TempDir&)> setup;
    std::string refusal;  // the one error report
    std::vector<Expect> changes;
    std::string warning = "";  // a secure deletion refused, when there is one
};

TEST(RunInputs, OutputThatWouldReplaceAnotherInputFailsThatFileAndTheRunGoesOn) {
    const InputCase cases[] = {
        {"a container whose stored name is another container of the folder",
         core::Mode::decrypt,
         [](const TempDir& dir) {
             fs::create_directory(dir / "box");
             write_file(dir / "box/a", "restored from a");
             write_file(dir / "box/b", "restored from b");
             Recorder maker;
             EXPECT_EQ(maker.run({dir / "box/a", dir / "box/b"}, core::Mode::encrypt).failed, 0u);
             fs::remove(dir / "box/a");
             fs::remove(dir / "box/b");
             set_metadata(dir / "box/a.enc", R"({"original_name": "b.enc"})");
             return std::vector<std::string>{"box"};
         },
         "Error decrypting a.enc: b.enc is also an input of this run",
         {{"box/b.enc", Expect::gone, ""}, {"box/b", Expect::text, "restored from b"}}},
        {"the same folder reached by another name",
         core::Mode::encrypt,
         [](const TempDir& dir) {
             fs::create_directory(dir / "box");
             fs::create_directory_symlink("box", dir / "other");
             write_file(dir / "box/x", "plain x");
             write_file(dir / "box/x.enc", "a file named x.enc");
             return std::vector<std::string>{"box/x", "other/x.enc"};
         },
         "Error encrypting x: x.enc is also an input of this run",
         {{"box/x.enc", Expect::gone, ""},
          {"box/x.enc.enc", Expect::container_of, "a file named x.enc"}}},
        {"another hard link of an input",
         core::Mode::encrypt,
         [](const TempDir& dir) {
             write_file(dir / "x", "plain x");
             write_file(dir / "z", "plain z");
             fs::create_hard_link(dir / "z", dir / "x.enc");
             return std::vector<std::string>{"x", "z"};
         },
         "Error encrypting x: x.enc is also an input of this run",
         {{"z.enc", Expect::container_of, "plain z"}},
         "Warning: Could not securely delete z"},
        {"the file a chosen link leads to",
         core::Mode::encrypt,
         [](const TempDir& dir) {
             fs::create_directory(dir / "box");
             write_file(dir / "box/x", "plain x");
             write_file(dir / "box/x.enc", "reached through a link");
             fs::create_symlink("box/x.enc", dir / "link");
             return std::vector<std::string>{"box/x", "link"};
         },
         "Error encrypting x: x.enc is also an input of this run",
         {{"link.enc", Expect::container_of, "reached through a link"}},
         "Warning: Could not securely delete link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::vector<std::string> chosen;
        for (const auto& path : c.setup(dir)) chosen.push_back(dir / path);
        const Snapshot before = snapshot(dir.path());

        Recorder rec({false, true});
        const BatchResult done = rec.run(chosen, c.mode);
        EXPECT_EQ(done.failed, 1u);
        EXPECT_EQ(done.successful, 1u);
        Reports problems;
        for (const auto& report : rec.reports) {
            if (report.second.rfind("Processing ", 0) != 0 && report.first != 100) {
                problems.push_back(report);
            }
        }
        Reports expected{{0, c.refusal}};
        if (!c.warning.empty()) expected.push_back({0, c.warning});
        EXPECT_EQ(problems, expected);
        expect_changes(dir.path(), before, c.changes);
    }
}

TEST(RunInputs, ContainerThatStoresItsOwnNameStillReplacesItself) {
    // The container in hand is no other input: as before, its plaintext takes its place.
    TempDir dir;
    write_file(dir / "self", "plain");
    Recorder maker;
    ASSERT_TRUE(encrypt_path(maker.context, dir / "self"));
    fs::remove(dir / "self");
    set_metadata(dir / "self.enc", R"({"original_name": "self.enc"})");
    fs::create_directory(dir / "other");
    write_file(dir / "other/y", "y");
    ASSERT_TRUE(encrypt_path(maker.context, dir / "other/y"));

    Recorder rec({false, true});
    const BatchResult done = rec.run({dir / "self.enc", dir / "other/y.enc"}, core::Mode::decrypt);
    EXPECT_EQ(done.message, "Successfully processed 2/2 files");
    EXPECT_EQ(read_file(dir / "self.enc"), "plain");
    EXPECT_EQ(read_file(dir / "other/y"), "y");
}

}  // namespace
}  // namespace ostrivan::testing
