// Permission faults, through the real program run as an unprivileged user: a
// destination folder it cannot write, an input it cannot write (so secure deletion
// fails) and an input it cannot read. Each is followed by an ordinary file.

#include "fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

struct PermissionCase {
    const char* label;
    bool decrypt, shred;
    fs::perms input_mode, folder_mode;  // of sub/in.txt(.enc) and of sub
    std::string message;                // the line after "Processing ..."
    std::vector<Expect> edits;          // besides those of the ordinary file
};

const fs::perms READ_WRITE = fs::perms(0644), READ_ONLY = fs::perms(0444),
                WRITE_ONLY = fs::perms(0200), OPEN = fs::perms(0755), LOCKED = fs::perms(0555);

TEST(Permissions, FailingFileIsReportedLeftAloneAndTheRunGoesOn) {
    if (auto reason = permission_faults_unavailable()) GTEST_SKIP() << *reason;
    using E = Expect;
    const PermissionCase cases[] = {
        {"read-only destination folder",
         false,
         false,
         READ_WRITE,
         LOCKED,
         "Error encrypting in.txt: cannot create in.txt.enc in {W}/sub: Permission denied",
         {}},
        {"read-only destination folder",
         true,
         false,
         READ_WRITE,
         LOCKED,
         "Error decrypting in.txt.enc: cannot create in.txt in {W}/sub: Permission denied",
         {}},
        {"input not writable",
         false,
         true,
         READ_ONLY,
         OPEN,
         "Warning: Could not securely delete in.txt",
         {{"sub/in.txt.enc", E::container_of, "secret"}}},
        {"input not writable",
         true,
         true,
         READ_ONLY,
         OPEN,
         "Warning: Could not securely delete in.txt.enc",
         {{"sub/in.txt", E::text, "secret"}}},
        {"input not readable",
         false,
         false,
         WRITE_ONLY,
         OPEN,
         "Error encrypting in.txt: cannot open in.txt: Permission denied",
         {}},
        {"input not readable",
         true,
         true,
         WRITE_ONLY,
         OPEN,
         "Error decrypting in.txt.enc: cannot open in.txt.enc: Permission denied",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + (c.decrypt ? ", decrypting" : ", encrypting"));
        TempDir dir;
        fs::permissions(dir.path(), OPEN);
        const fs::path work = dir.path() / "w";
        fs::create_directories(work / "sub");
        write_file((work / "sub/in.txt").string(), "secret");
        write_file((work / "ok.txt").string(), "ok");
        const std::string suffix = c.decrypt ? ".enc" : "";
        if (c.decrypt) {
            Recorder maker;
            maker.run({(work / "sub/in.txt").string(), (work / "ok.txt").string()},
                      core::Mode::encrypt);
            fs::remove(work / "ok.txt");
            write_file((work / "sub/in.txt").string(), "old file under the final name");
        }
        give_to_unprivileged(work);
        fs::permissions(work / ("sub/in.txt" + suffix), c.input_mode);
        fs::permissions(work / "sub", c.folder_mode);
        const Snapshot before = snapshot(work);

        std::vector<std::string> args{"--cli", "-p", PASSWORD};
        if (c.decrypt) args.push_back("-d");
        if (c.shred) args.push_back("-s");
        args.push_back((work / ("sub/in.txt" + suffix)).string());
        args.push_back((work / ("ok.txt" + suffix)).string());
        const Outcome run = run_program(args, true);

        // A failed file makes the run fail, and so does a secure deletion that did not
        // happen: standard error says why. A file restored over an existing one is named.
        const bool failed = c.message.rfind("Error", 0) == 0;
        std::string err;
        if (failed) {
            err = "Processed 1/2 files successfully, 1 failed\n";
        } else {
            // A restored file replaces the old one before its container is deleted.
            if (c.decrypt) {
                err =
                    "ostrivan: " + (work / "sub/in.txt").string() + ": replaced an existing file\n";
            }
            err += "ostrivan: " + (work / ("sub/in.txt" + suffix)).string() +
                   ": not securely deleted: Permission denied\n";
            err += "Processed 2/2 files; not everything asked for was done\n";
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(without_shred_limit_warnings(run.err), err);
        EXPECT_EQ(run.out,
                  std::string("\nOstrivan v2.0.0\nMode: ") + (c.decrypt ? "DECRYPT" : "ENCRYPT") +
                      "\nProcessing 2 path(s)...\n\n[0%] Processing in.txt" + suffix +
                      "...\n[0%] " + in_folder(c.message, work) + "\n[50%] Processing ok.txt" +
                      suffix + "...\n[100%] Complete!\n\nOperation complete!\n");
        std::vector<Expect> edits = c.edits;
        if (c.decrypt) {
            edits.push_back({"ok.txt", E::text, "ok"});
            if (c.shred) edits.push_back({"ok.txt.enc", E::gone, ""});
        } else {
            edits.push_back({"ok.txt.enc", E::container_of, "ok"});
            if (c.shred) edits.push_back({"ok.txt", E::gone, ""});
        }
        expect_changes(work, before, edits);
    }
}

}  // namespace
}  // namespace ostrivan::testing
