// Every progress report carries, beside its text, what it tells as values: its kind, the
// file and, for a failure, the reason and its kind. The values and the text always agree,
// so a front end acts on the values and shows the text.

#include <unistd.h>

#include <new>
#include <stdexcept>

#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

using core::FailureKind;
using core::ReportKind;

struct Expected {
    ReportKind kind;
    std::string file;
    std::string reason;
    FailureKind failure;
    std::string message;
};

/// What goes wrong on purpose during a case's run.
enum class Fault {
    none,
    cancelled,
    sink_fails,             // the report sink throws at the first failure report
    allocation_fails,       // an allocation fails inside the first file's operation
    sink_allocation_fails,  // the report sink's allocation fails at the first failure report
};

struct ReportCase {
    const char* name;
    core::Mode mode;
    bool shred = false;
    Fault fault = Fault::none;
    std::vector<std::string> files;  // chosen, in this order, in the case's folder
    std::vector<Expected> expected;
};

const std::string AUTH =
    "Authentication failed - incorrect password or file has been tampered with";
const std::string SHORT = "File too short - not a valid encrypted file";
const std::string NO_MEMORY = "Out of memory";

TEST(Reports, ValuesBesideEachTextSayWhatItTellsAboutWhichFile) {
    const std::vector<ReportCase> cases = {
        {"wrong password, and a file that is no container",
         core::Mode::decrypt,
         false,
         Fault::none,
         {"a.enc", "short.enc"},
         {{ReportKind::processing, "a.enc", "", FailureKind::other, "Processing a.enc..."},
          {ReportKind::failed, "a.enc", AUTH, FailureKind::authentication,
           "Error decrypting a.enc: " + AUTH},
          {ReportKind::processing, "short.enc", "", FailureKind::other, "Processing short.enc..."},
          {ReportKind::failed, "short.enc", SHORT, FailureKind::other,
           "Error decrypting short.enc: " + SHORT},
          {ReportKind::complete, "", "", FailureKind::other, "Complete!"}}},
        {"input with another hard link is not shredded",
         core::Mode::encrypt,
         true,
         Fault::none,
         {"linked.txt"},
         {{ReportKind::processing, "linked.txt", "", FailureKind::other,
           "Processing linked.txt..."},
          {ReportKind::warning, "linked.txt", "", FailureKind::other,
           "Warning: Could not securely delete linked.txt"},
          {ReportKind::complete, "", "", FailureKind::other, "Complete!"}}},
        {"stopped file",
         core::Mode::encrypt,
         false,
         Fault::cancelled,
         {"plain.txt"},
         {{ReportKind::processing, "plain.txt", "", FailureKind::other, "Processing plain.txt..."},
          {ReportKind::failed, "plain.txt", "Interrupted", FailureKind::interrupted,
           "Error encrypting plain.txt: Interrupted"},
          {ReportKind::complete, "", "", FailureKind::other, "Complete!"}}},
        {"a failure that escapes the operation is the file in hand's",
         core::Mode::decrypt,
         false,
         Fault::sink_fails,
         {"short.enc"},
         {{ReportKind::processing, "short.enc", "", FailureKind::other, "Processing short.enc..."},
          {ReportKind::failed, "short.enc", SHORT, FailureKind::other,
           "Error decrypting short.enc: " + SHORT},
          {ReportKind::failed_outside, "short.enc", "report sink failed", FailureKind::other,
           "Error: report sink failed"},
          {ReportKind::complete, "", "", FailureKind::other, "Complete!"}}},
        {"a failed allocation while encrypting, and the run goes on",
         core::Mode::encrypt,
         false,
         Fault::allocation_fails,
         {"plain.txt", "linked.txt"},
         {{ReportKind::processing, "plain.txt", "", FailureKind::other, "Processing plain.txt..."},
          {ReportKind::failed, "plain.txt", NO_MEMORY, FailureKind::other,
           "Error encrypting plain.txt: " + NO_MEMORY},
          {ReportKind::processing, "linked.txt", "", FailureKind::other,
           "Processing linked.txt..."},
          {ReportKind::complete, "", "", FailureKind::other, "Complete!"}}},
        {"a failed allocation while decrypting",
         core::Mode::decrypt,
         false,
         Fault::allocation_fails,
         {"a.enc"},
         {{ReportKind::processing, "a.enc", "", FailureKind::other, "Processing a.enc..."},
          {ReportKind::failed, "a.enc", NO_MEMORY, FailureKind::other,
           "Error decrypting a.enc: " + NO_MEMORY},
          {ReportKind::complete, "", "", FailureKind::other, "Complete!"}}},
        {"a failed allocation that escapes the operation",
         core::Mode::decrypt,
         false,
         Fault::sink_allocation_fails,
         {"short.enc"},
         {{ReportKind::processing, "short.enc", "", FailureKind::other, "Processing short.enc..."},
          {ReportKind::failed, "short.enc", SHORT, FailureKind::other,
           "Error decrypting short.enc: " + SHORT},
          {ReportKind::failed_outside, "short.enc", NO_MEMORY, FailureKind::other,
           "Error: " + NO_MEMORY},
          {ReportKind::complete, "", "", FailureKind::other, "Complete!"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "plain.txt", "plain");
        write_file(dir / "linked.txt", "linked");
        ASSERT_EQ(::link((dir / "linked.txt").c_str(), (dir / "other-name").c_str()), 0);
        write_file(dir / "short.enc", "short");
        RecordingContext maker("another password");
        ASSERT_TRUE(core::encrypt_file(maker.context, dir / "plain.txt"));
        std::rename((dir / "plain.txt.enc").c_str(), (dir / "a.enc").c_str());

        RecordingContext rc("correct horse", {false, c.shred});
        if (c.fault == Fault::cancelled) rc.context.cancelled = [] { return true; };
        bool thrown = false;
        if (c.fault == Fault::allocation_fails) {
            // The first poll for a stop comes from inside the operation, as an allocation
            // of any of its buffers would.
            rc.context.cancelled = [&] {
                if (thrown) return false;
                thrown = true;
                throw std::bad_alloc();
            };
        }
        if (c.fault == Fault::sink_fails || c.fault == Fault::sink_allocation_fails) {
            rc.on_report = [&](const std::string&) {
                if (!thrown && rc.typed.back().kind == ReportKind::failed) {
                    thrown = true;
                    if (c.fault == Fault::sink_allocation_fails) throw std::bad_alloc();
                    throw std::runtime_error("report sink failed");
                }
            };
        }
        std::vector<std::string> files;
        for (const auto& name : c.files) files.push_back(dir / name);
        (void)rc.run(files, c.mode);

        ASSERT_EQ(rc.typed.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const core::Report& got = rc.typed[i];
            const Expected& want = c.expected[i];
            SCOPED_TRACE(want.message);
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.file, want.file);
            EXPECT_EQ(got.reason, want.reason);
            EXPECT_EQ(got.failure, want.failure);
            EXPECT_EQ(got.message, want.message);
        }
    }
}

TEST(Reports, AFileWhoseFolderCannotBeOpenedIsTheOperationsFailure) {
    for (const core::Mode mode : {core::Mode::encrypt, core::Mode::decrypt}) {
        RecordingContext rc;
        const bool ok = mode == core::Mode::encrypt
                            ? core::encrypt_file(rc.context, "/no/such/folder/x.enc")
                            : core::decrypt_file(rc.context, "/no/such/folder/x.enc");
        EXPECT_FALSE(ok);
        ASSERT_EQ(rc.typed.size(), 1u);
        EXPECT_EQ(rc.typed[0].kind, ReportKind::failed);
        EXPECT_EQ(rc.typed[0].file, "x.enc");
        EXPECT_EQ(rc.typed[0].reason, "No such file or directory");
        EXPECT_EQ(
            rc.typed[0].message,
            std::string(mode == core::Mode::encrypt ? "Error encrypting" : "Error decrypting") +
                " x.enc: No such file or directory");
    }
}

}  // namespace
}  // namespace ostrivan::testing
