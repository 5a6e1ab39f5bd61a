// Every event of a run carries what it tells as values: its kind, the file and, for a
// failure or a warning, the reason and its kind; the one renderer turns it into the
// text the front ends show, so the values and the text always agree.

#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

using core::ErrorKind;
using core::EventKind;

/// An event as the test expects it: its kind, the file's name and, for a failure or a
/// warning, the reason and the failure's kind; and the line it shows as ("" for none).
struct Expected {
    EventKind kind;
    std::string name;
    std::string reason;
    ErrorKind failure;
    std::string line;
};

/// What goes wrong on purpose during a case's run.
enum class Fault {
    none,
    cancelled,              // a stop is asked for once the first file is in hand
    sink_fails,             // the event sink throws at the first failure
    allocation_fails,       // an allocation fails inside the first file's operation
    sink_allocation_fails,  // the event sink's allocation fails at the first failure
};

struct ReportCase {
    const char* name;
    core::Mode mode;
    bool shred = false;
    Fault fault = Fault::none;
    std::vector<std::string> files;  // chosen, in this order, in the case's folder
    std::vector<Expected> expected;  // after run_sized, before completed
};

const std::string AUTH =
    "Authentication failed - incorrect password or file has been tampered with";
const std::string SHORT = "File too short - not a valid encrypted file";
const std::string NO_MEMORY = "Out of memory";
constexpr ErrorKind NONE = ErrorKind::unknown;  // an event that tells no failure

TEST(Reports, ValuesBesideEachTextSayWhatItTellsAboutWhichFile) {
    const std::vector<ReportCase> cases = {
        {"wrong password, and a file that is no container",
         core::Mode::decrypt,
         false,
         Fault::none,
         {"a.enc", "short.enc"},
         {{EventKind::file_started, "a.enc", "", NONE, "Processing a.enc..."},
          {EventKind::file_failed, "a.enc", AUTH, ErrorKind::authentication_failed,
           "Error decrypting a.enc: " + AUTH},
          {EventKind::file_started, "short.enc", "", NONE, "Processing short.enc..."},
          {EventKind::file_failed, "short.enc", SHORT, ErrorKind::file_too_short,
           "Error decrypting short.enc: " + SHORT}}},
        {"input with another hard link is not shredded, and says why",
         core::Mode::encrypt,
         true,
         Fault::none,
         {"linked.txt"},
         {{EventKind::file_started, "linked.txt", "", NONE, "Processing linked.txt..."},
          {EventKind::not_shredded, "linked.txt", "file has other hard links",
           ErrorKind::shred_other_hard_links, "Warning: Could not securely delete linked.txt"},
          {EventKind::file_done, "linked.txt", "", NONE, ""}}},
        {"stopped file",
         core::Mode::encrypt,
         false,
         Fault::cancelled,
         {"plain.txt"},
         {{EventKind::file_started, "plain.txt", "", NONE, "Processing plain.txt..."},
          {EventKind::file_failed, "plain.txt", "Interrupted", ErrorKind::interrupted,
           "Error encrypting plain.txt: Interrupted"}}},
        {"a failure that escapes the operation is the file in hand's",
         core::Mode::decrypt,
         false,
         Fault::sink_fails,
         {"short.enc"},
         {{EventKind::file_started, "short.enc", "", NONE, "Processing short.enc..."},
          {EventKind::file_failed, "short.enc", SHORT, ErrorKind::file_too_short,
           "Error decrypting short.enc: " + SHORT},
          {EventKind::failed_outside, "short.enc", "report sink failed", ErrorKind::library,
           "Error: report sink failed"}}},
        {"a failed allocation while encrypting, and the run goes on",
         core::Mode::encrypt,
         false,
         Fault::allocation_fails,
         {"plain.txt", "linked.txt"},
         {{EventKind::file_started, "plain.txt", "", NONE, "Processing plain.txt..."},
          {EventKind::file_failed, "plain.txt", NO_MEMORY, ErrorKind::out_of_memory,
           "Error encrypting plain.txt: " + NO_MEMORY},
          {EventKind::file_started, "linked.txt", "", NONE, "Processing linked.txt..."},
          {EventKind::file_done, "linked.txt", "", NONE, ""}}},
        {"a failed allocation while decrypting",
         core::Mode::decrypt,
         false,
         Fault::allocation_fails,
         {"a.enc"},
         {{EventKind::file_started, "a.enc", "", NONE, "Processing a.enc..."},
          {EventKind::file_failed, "a.enc", NO_MEMORY, ErrorKind::out_of_memory,
           "Error decrypting a.enc: " + NO_MEMORY}}},
        {"a failed allocation that escapes the operation",
         core::Mode::decrypt,
         false,
         Fault::sink_allocation_fails,
         {"short.enc"},
         {{EventKind::file_started, "short.enc", "", NONE, "Processing short.enc..."},
          {EventKind::file_failed, "short.enc", SHORT, ErrorKind::file_too_short,
           "Error decrypting short.enc: " + SHORT},
          {EventKind::failed_outside, "short.enc", NO_MEMORY, ErrorKind::out_of_memory,
           "Error: " + NO_MEMORY}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "plain.txt", "plain");
        write_file(dir / "linked.txt", "linked");
        ASSERT_EQ(::link((dir / "linked.txt").c_str(), (dir / "other-name").c_str()), 0);
        write_file(dir / "short.enc", "short");
        RecordingContext maker("another password");
        ASSERT_TRUE(encrypt_path(maker.context, dir / "plain.txt"));
        std::rename((dir / "plain.txt.enc").c_str(), (dir / "a.enc").c_str());

        RecordingContext rc("correct horse", {false, c.shred});
        if (c.fault == Fault::cancelled) {
            // Asked to stop once the file is in hand: it is abandoned.
            rc.on_event = [&](const core::RunEvent& event) {
                if (event.kind == EventKind::file_started) rc.stop = true;
            };
        }
        bool thrown = false;
        if (c.fault == Fault::allocation_fails) {
            // The first poll for a stop comes from inside the operation, as an allocation
            // of any of its buffers would.
            rc.context.cancelled = [&] {
                if (thrown || rc.typed.back().kind != EventKind::file_started) return false;
                thrown = true;
                throw std::bad_alloc();
            };
        }
        if (c.fault == Fault::sink_fails || c.fault == Fault::sink_allocation_fails) {
            rc.on_event = [&](const core::RunEvent& event) {
                if (!thrown && event.kind == EventKind::file_failed) {
                    thrown = true;
                    if (c.fault == Fault::sink_allocation_fails) throw std::bad_alloc();
                    throw core::CoreError(ErrorKind::library, {}, "report sink failed");
                }
            };
        }
        std::vector<std::string> files;
        for (const auto& name : c.files) files.push_back(dir / name);
        const BatchResult result = rc.run(files, c.mode);

        // The events of the files come between the run's size and its end.
        std::vector<core::RunEvent> got;
        for (const auto& event : rc.typed) {
            if (event.kind != EventKind::bytes_done) got.push_back(event);
        }
        ASSERT_EQ(got.size(), c.expected.size() + 2);
        EXPECT_EQ(got.front().kind, EventKind::run_sized);
        EXPECT_EQ(got.front().count, c.files.size());
        EXPECT_EQ(got.back().kind, EventKind::completed);
        ASSERT_NE(got.back().outcome, nullptr);
        EXPECT_EQ(core::completion_text(*got.back().outcome), result.message);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const core::RunEvent& event = got[i + 1];
            const Expected& want = c.expected[i];
            SCOPED_TRACE(want.line);
            EXPECT_EQ(event.kind, want.kind);
            EXPECT_EQ(event.mode, c.mode);
            EXPECT_EQ(event.name, want.name);
            EXPECT_EQ(event.path, dir / want.name);
            EXPECT_EQ(event.reason, want.reason);
            EXPECT_EQ(event.failure.kind, want.failure);
            const auto line = core::progress_line(event);
            EXPECT_EQ(line ? line->message : "", want.line);
        }
    }
}

TEST(Reports, AFileWhoseFolderCannotBeOpenedIsTheOperationsFailure) {
    for (const core::Mode mode : {core::Mode::encrypt, core::Mode::decrypt}) {
        RecordingContext rc;
        const bool ok = mode == core::Mode::encrypt
                            ? encrypt_path(rc.context, "/no/such/folder/x.enc")
                            : decrypt_path(rc.context, "/no/such/folder/x.enc");
        EXPECT_FALSE(ok);
        ASSERT_EQ(rc.typed.size(), 1u);
        EXPECT_EQ(rc.typed[0].kind, EventKind::file_failed);
        EXPECT_EQ(rc.typed[0].name, "x.enc");
        EXPECT_EQ(rc.typed[0].failure.kind, ErrorKind::system);
        EXPECT_EQ(rc.typed[0].failure.code, ENOENT);
        EXPECT_EQ(rc.typed[0].failure.object, "/no/such/folder");
        ASSERT_EQ(rc.reports.size(), 1u);
        EXPECT_EQ(
            rc.reports[0].second,
            std::string(mode == core::Mode::encrypt ? "Error encrypting" : "Error decrypting") +
                " x.enc: cannot open folder /no/such/folder: No such file or directory");
    }
}

}  // namespace
}  // namespace ostrivan::testing
