// The run service's outcome: what a run did, decided once from its events, and what the
// front ends say about it. Success means everything asked for happened.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/base/messages.h"
#include "core/ops/encrypt.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

using core::Mode;

// One run over a fresh folder and the outcome it must give. The "{D}" stands in wherever a path
// depends on the folder, since the table is built before any folder exists; in_dir fills it in
// case by case.
struct OutcomeCase {
    const char* name;
    // Runs once a and b are written and before the run starts, so it may link to them or encrypt
    // them.
    std::function<void(const TempDir&)> prepare;  // beside the files a and b
    std::vector<std::string> chosen;              // "{D}" is the test's folder
    Mode mode;
    core::JobOptions options;
    // These count files, not chosen paths: a folder adds one for each file taken from it, and a
    // path that yields no file adds nothing here but is listed in empty.
    std::size_t begun, succeeded, failed;
    std::vector<core::PathNote> empty;         // "{D}" in the paths
    std::vector<core::PathNote> not_shredded;  // "{D}" in the paths
    const char* completion;
    // Not the same as failed == 0: an input that was encrypted but not securely deleted gives 1
    // begun, 1 succeeded, 0 failed and still false.
    bool success;
};

// Replaces the first "{D}" only, which is enough as the table has at most one in a path. With the
// folder /tmp/t, "{D}/a/x" becomes "/tmp/t/a/x"; "/dev/null" and the empty path have no mark and
// come back unchanged.
std::string in_dir(std::string text, const TempDir& dir) {
    if (auto at = text.find("{D}"); at != std::string::npos) {
        // 3 is the length of "{D}"; a longer mark needs this number changed with it.
        text.replace(at, 3, dir.path().string());
    }
    return text;
}

// Works on its own copy of the notes, so the constant case table keeps its marks. Reasons are left
// as they are, since only paths carry the mark.
std::vector<core::PathNote> in_dir(std::vector<core::PathNote> notes, const TempDir& dir) {
    for (auto& note : notes) note.path = in_dir(note.path, dir);
    return notes;
}

TEST(RunOutcome, SaysWhatHappenedAndSucceedsOnlyWhenEverythingAskedForDid) {
    auto none = [](const TempDir&) {};
    // Leaves a.enc and b.enc beside a and b, under the same password the run uses later.
    // Decrypting a.enc therefore succeeds while the plain b fails, which gives the 1/2 of the case
    // that uses it.
    auto containers = [](const TempDir& dir) {
        RecordingContext maker("pw");
        ASSERT_EQ(maker.run({dir / "a", dir / "b"}, Mode::encrypt).failed, 0u);
    };
    // In the first case the folder holds a and b, and a is also chosen by itself, so the 3 files
    // count a twice: a file reached by two paths is not merged into one. In the options, {false,
    // true} is what asks for secure deletion.
    const std::vector<OutcomeCase> cases = {
        {"all done",
         none,
         {"{D}/a", "{D}"},
         Mode::encrypt,
         {},
         3,
         3,
         0,
         {},
         {},
         "Successfully processed 3/3 files",
         true},
        {"one fails",
         containers,
         {"{D}/a.enc", "{D}/b"},
         Mode::decrypt,
         {},
         2,
         1,
         1,
         {},
         {},
         "Processed 1/2 files successfully, 1 failed",
         false},
        {"an input with another hard link is not securely deleted",
         [](const TempDir& dir) {
             // Gives the content of a a second name. Overwriting a would destroy what is read
             // through that name too, so the run encrypts the file but must leave the input and
             // say why.
             ASSERT_EQ(::link((dir / "a").c_str(), (dir / "hard").c_str()), 0);
         },
         {"{D}/a"},
         Mode::encrypt,
         {false, true},
         1,
         1,
         0,
         {},
         {{"{D}/a", "file has other hard links"}},
         "Processed 1/1 files; not everything asked for was done",
         false},
        {"a link is never overwritten",
         [](const TempDir& dir) { fs::create_symlink(dir / "a", dir / "link"); },
         {"{D}/link"},
         Mode::encrypt,
         {false, true},
         1,
         1,
         0,
         {},
         {{"{D}/link", "symbolic link"}},
         "Processed 1/1 files; not everything asked for was done",
         false},
        {"securely deleted",
         none,
         {"{D}/a"},
         Mode::encrypt,
         {false, true},
         1,
         1,
         0,
         {},
         {},
         "Successfully processed 1/1 files",
         true},
        {"paths that stand for no file",
         [](const TempDir& dir) {
             // Of the eight chosen paths, seven yield no file, each with its own reason, and only
             // b is processed. That is why the text says 1/1 while success is false. A fifo opened
             // for plain reading waits for a writer, so this case would hang if the run tried to
             // read it as a file.
             fs::create_directory(dir / "empty");
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
         },
         {"{D}/absent", "{D}/empty", "{D}/fifo", "/dev/null", "{D}/a/", "{D}/a/x", "", "{D}/b"},
         Mode::encrypt,
         {},
         1,
         1,
         0,
         {{"{D}/absent", "no such file or folder"},
          {"{D}/empty", "no files to process"},
          {"{D}/fifo", "not a regular file or folder"},
          {"/dev/null", "not a regular file or folder"},
          {"{D}/a/", "not a folder"},
          {"{D}/a/x", "no such file or folder"},
          {"", "no such file or folder"}},
         {},
         "Processed 1/1 files; not everything asked for was done",
         false},
        {"a folder without containers, decrypting",
         none,
         {"{D}"},
         Mode::decrypt,
         {},
         0,
         0,
         0,
         {{"{D}", "no files to process"}},
         {},
         "No files to process. Check if folder contains valid files.",
         false},
    };
    // Each case gets its own folder, because a run leaves containers behind and may delete its
    // inputs, which would change what a later case finds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "a", "alpha");
        write_file(dir / "b", "bravo");
        // Must follow the two writes, as the links and containers are made from a and b.
        c.prepare(dir);
        std::vector<std::string> chosen;
        for (const auto& path : c.chosen) chosen.push_back(in_dir(path, dir));
        RecordingContext rc("pw", c.options);
        const BatchResult result = rc.run(chosen, c.mode);
        const core::RunOutcome& outcome = result.outcome;
        EXPECT_EQ(result.message, c.completion);
        EXPECT_EQ(outcome.begun, c.begun);
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.failed, c.failed);
        EXPECT_FALSE(outcome.stopped);
        // Compared as a whole list, so the notes must also come in the order in which the paths
        // were chosen.
        EXPECT_EQ(outcome.empty_paths.kept, in_dir(c.empty, dir));
        std::vector<core::PathNote> kept;
        // Notes on files hold more than a path and a reason; they are cut down to these two so
        // that they compare with the table's PathNote values.
        for (const auto& note : outcome.not_shredded.kept) kept.push_back({note.path, note.reason});
        EXPECT_EQ(kept, in_dir(c.not_shredded, dir));
        EXPECT_EQ(outcome.success(), c.success);
        // The last event carries the same outcome the run returns.
        ASSERT_FALSE(rc.typed.empty());
        // An ASSERT and not an EXPECT, since the next lines follow the outcome pointer, which is
        // relied on here only for a completed event.
        ASSERT_EQ(rc.typed.back().kind, core::EventKind::completed);
        EXPECT_EQ(rc.typed.back().outcome->success(), c.success);
        EXPECT_EQ(rc.typed.back().outcome->failures.size(), c.failed);
    }
}

// The stop is raised while a is in hand, so a counts as begun and failed, and b is not begun at
// all.
TEST(RunOutcome, StoppedRunCountsTheAbandonedFileAsFailed) {
    TempDir dir;
    for (const char* name : {"a", "b"}) write_file(dir / name, name);
    RecordingContext rc("pw");
    rc.on_event = [&](const core::RunEvent& event) {
        if (event.kind == core::EventKind::file_started) rc.stop = true;
    };
    const BatchResult result = rc.run({dir / "a", dir / "b"}, Mode::encrypt);
    EXPECT_TRUE(result.outcome.stopped);
    EXPECT_EQ(result.outcome.begun, 1u);
    EXPECT_EQ(result.outcome.failed, 1u);
    EXPECT_EQ(result.outcome.succeeded, 0u);
    // The files left are those not done, 2 - 0 = 2, so the abandoned a is among them although it
    // also counts as failed.
    EXPECT_EQ(result.message, "Operation stopped: 0 of 2 files done, 2 left as they were");
    EXPECT_FALSE(result.outcome.success());
    // No container, whole or partial, may remain beside the inputs after the stop.
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a", "b"}));
}

struct HintCase {
    const char* name;
    int right, wrong, damaged;  // containers of the right password, of another, not containers
    bool hint;
};

// The hint needs every file to have failed, and each one by its authentication. One restored file
// proves the password right, as with 9 restored and 1 not; one failure of another kind, as with 2
// wrong and 1 damaged, withholds it too.
TEST(RunOutcome, PasswordHintOnlyWhenEveryFileFailedItsAuthentication) {
    const HintCase cases[] = {
        {"every file under another password", 0, 3, 0, true},
        {"nine restored, one under another password", 9, 1, 0, false},
        {"a wrong password and a file that is no container", 0, 2, 1, false},
        {"every file restored", 2, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> chosen;
        // Makes one container under the given password and removes its plain file, so that the
        // later run restores into a free name. Each container has a context of its own because the
        // password is fixed when the context is built.
        auto add = [&](const std::string& name, const std::string& password) {
            write_file(dir / name, name);
            RecordingContext maker(password);
            ASSERT_TRUE(encrypt_path(maker.context, dir / name));
            fs::remove(dir / name);
            chosen.push_back(dir / (name + ".enc"));
        };
        for (int i = 0; i < c.right; ++i) add("right" + std::to_string(i), "pw");
        for (int i = 0; i < c.wrong; ++i) add("wrong" + std::to_string(i), "other");
        // The name is the same at each turn, so a count above 1 would choose one file repeatedly;
        // the table uses 0 and 1.
        for (int i = 0; i < c.damaged; ++i) {
            write_file(dir / "junk.enc", std::string(100, 'j'));
            chosen.push_back(dir / "junk.enc");
        }
        RecordingContext rc("pw");
        const BatchResult result = rc.run(chosen, Mode::decrypt);
        EXPECT_EQ(result.outcome.password_likely_wrong(), c.hint);
        const auto summary = core::outcome_summary(result.outcome);
        // Counts the line instead of looking for it, so a hint given twice fails as well. Other
        // summary lines are not checked here.
        EXPECT_EQ(std::count(summary.begin(), summary.end(), core::msg::CHECK_THE_PASSWORD),
                  c.hint ? 1 : 0);
    }
}

// Replacing a file is worth telling but is no failure: the run still succeeds, and the note
// appears in the outcome, in the event's line and in the summary.
TEST(RunOutcome, RestoredFilesThatReplacedExistingOnesAreNamed) {
    TempDir dir;
    for (const char* name : {"a", "b"}) write_file(dir / name, name);
    RecordingContext maker("pw");
    ASSERT_EQ(maker.run({dir / "a", dir / "b"}, Mode::encrypt).failed, 0u);
    fs::remove(dir / "b");  // a is still there; b is not
    // The container was made while a held "a". Different content now makes the later read prove
    // that the file was really replaced.
    write_file(dir / "a", "changed since");

    RecordingContext rc("pw");
    const BatchResult result = rc.run({dir / "a.enc", dir / "b.enc"}, Mode::decrypt);
    EXPECT_TRUE(result.outcome.success());
    EXPECT_EQ(result.outcome.replaced.kept, (std::vector<core::PathNote>{{dir / "a", ""}}));
    EXPECT_EQ(read_file(dir / "a"), "a");
    std::vector<std::string> notes;
    for (const auto& event : rc.typed) {
        // note_line gives nothing for events without a note, so only the one replacement should
        // leave a line here.
        if (auto note = core::note_line(event)) notes.push_back(*note);
    }
    const std::string note = ": replaced an existing file";
    // The / binds tighter than +=, so the note is appended to the full path of a.
    EXPECT_EQ(notes, std::vector<std::string>{dir / "a" += note});
    const auto summary = core::outcome_summary(result.outcome);
    EXPECT_EQ(summary, std::vector<std::string>{"Replaced 1 existing file"});
}

TEST(RunOutcome, EventsFollowEachFileInOrderAndBytesNeverFall) {
    TempDir dir;
    std::vector<std::string> chosen;
    std::uint64_t bytes = 0;
    for (const char* name : {"f0", "f1", "f2"}) {
        // Each file is 3 << 20 = 3145728 bytes, large enough to report progress on, and the digit
        // in its name varies the pattern. The three add up to 9437184 bytes, the size the first
        // event must tell.
        write_file(dir / name, pattern_bytes(3 << 20, static_cast<std::uint32_t>(name[1])));
        chosen.push_back(dir / name);
        bytes += 3 << 20;
    }
    RecordingContext rc("pw");
    // A clock that moves a second at every look: every chance to tell the bytes done is
    // taken, without depending on the machine's speed.
    std::int64_t now = 0;
    // Calls run_batch directly so that the test can supply its own clock and a pause that does not
    // wait. Events still go through rc.record, which fills rc.typed for the checks below.
    const BatchResult result = [&] {
        const core::RunRequest request{chosen, Mode::encrypt, {}, rc.context.password};
        core::RunControl control;
        control.pause = [] {};
        control.clock = [&now] { return now += 1000; };
        return BatchResult(core::run_batch(
            request, [&](const core::RunEvent& event) { rc.record(event); }, control));
    }();
    EXPECT_EQ(result.message, "Successfully processed 3/3 files");
    ASSERT_FALSE(rc.typed.empty());
    EXPECT_EQ(rc.typed.front().kind, core::EventKind::run_sized);
    EXPECT_EQ(rc.typed.front().count, 3u);
    EXPECT_EQ(rc.typed.front().size, bytes);
    // Pairs compare by file first and by bytes second. The count may thus start again from a low
    // value when the next file begins, but a fall within one file, such as (1, 2097152) followed
    // by (1, 1048576), breaks the order.
    std::vector<std::pair<std::size_t, std::uint64_t>> progress;  // (file, bytes done)
    std::vector<std::size_t> started;
    for (const auto& event : rc.typed) {
        if (event.kind == core::EventKind::file_started) started.push_back(event.index);
        if (event.kind != core::EventKind::bytes_done) continue;
        EXPECT_EQ(event.count, 3u);
        // The size in a bytes_done event is that of its own file, whereas run_sized tells the
        // total of the run.
        EXPECT_EQ(event.size, std::uint64_t{3} << 20);
        EXPECT_LE(event.done, event.size);
        EXPECT_EQ(event.path, chosen[event.index]);
        progress.emplace_back(event.index, event.done);
    }
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2}));
    // An empty list counts as sorted, so without this check the next one would pass even if no
    // progress were told.
    EXPECT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// The outcome is filled in by hand, without a run, so the texts are checked for a mix of results
// that would be hard to bring about on disk.
TEST(RunOutcome, WhatTheFrontEndsSayOfAnOutcome) {
    core::RunOutcome outcome;
    outcome.mode = Mode::decrypt;
    outcome.files = 3;
    outcome.begun = 3;
    outcome.succeeded = 1;
    outcome.failed = 2;
    outcome.worked_through_list = true;
    const std::string auth = core::msg::AUTH_FAILED;
    for (const char* name : {"x.enc", "y.enc"}) {
        outcome.failures.add(
            {std::string("d/") + name, name, auth, core::ErrorKind::authentication_failed});
    }
    // Set separately, because adding to the list of failures does not change this count.
    outcome.authentication_failures = 2;
    outcome.empty_paths.add({"gone", "no such file or folder"});
    // Unread and skipped folders are kept in two lists but told under one heading, so one of each
    // gives "Could not read 2 folders".
    outcome.unread_folders.add({"d/io", "Input/output error"});
    outcome.skipped_folders.add({"d/locked", "Permission denied"});
    outcome.not_shredded.add({"d/z.enc", "z.enc", "file has other hard links", {}});
    outcome.replaced.add({"d/z", ""});

    EXPECT_FALSE(outcome.success());
    // Total and failures are each one above the 3 and 2 set here, so something noted besides the
    // files counts as a failure. Paths without files do not: seven of them left 1/1 in the earlier
    // table.
    EXPECT_EQ(core::completion_text(outcome), "Processed 1/4 files successfully, 3 failed");
    // One file of three was restored: the password is right.
    EXPECT_EQ(
        core::outcome_summary(outcome),
        (std::vector<std::string>{"Not found: 1 path", "Could not read 2 folders",
                                  "Not securely deleted: 1 file", "Replaced 1 existing file"}));
    // Failures come first, grouped by reason, although the summary has no line for them. A blank
    // line parts the groups, none follows the last, and a note with an empty reason, such as d/z,
    // shows its path without a colon.
    EXPECT_EQ(core::outcome_details(outcome),
              auth +
                  ": 2 files\nd/x.enc\nd/y.enc\n\n"
                  "Not found: 1 path\ngone: no such file or folder\n\n"
                  "Could not read 2 folders\nd/io: Input/output error\n"
                  "d/locked: Permission denied\n\n"
                  "Not securely deleted: 1 file\nd/z.enc: file has other hard links\n\n"
                  "Replaced 1 existing file\nd/z");
}

TEST(RunOutcome, DetailsGiveEachReasonOnceWithItsFilesInTheOrderMet) {
    const std::string auth = core::msg::AUTH_FAILED;
    const std::string format = core::msg::invalid_format();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> failures;  // reason, path
        std::string details;
    };
    // Eleven files show that the list is not cut at ten and not sorted as text, which would put
    // f10.enc before f2.enc.
    std::vector<std::pair<std::string, std::string>> eleven;
    std::string eleven_lines;
    for (int i = 1; i <= 11; ++i) {
        eleven.emplace_back(auth, "f" + std::to_string(i) + ".enc");
        eleven_lines += "\nf" + std::to_string(i) + ".enc";
    }
    // Groups stand in the order their reasons were first met, so c.enc joins a.enc ahead of b.enc.
    // A file that failed twice is counted and listed twice.
    const std::vector<Case> cases = {
        {"none", {}, ""},
        {"one", {{auth, "a.enc"}}, auth + ": 1 file\na.enc"},
        {"eleven of one reason", eleven, auth + ": 11 files" + eleven_lines},
        {"two reasons interleaved",
         {{auth, "a.enc"}, {format, "b.enc"}, {auth, "c.enc"}},
         auth + ": 2 files\na.enc\nc.enc\n\n" + format + ": 1 file\nb.enc"},
        {"the same file twice",
         {{auth, "a.enc"}, {auth, "a.enc"}},
         auth + ": 2 files\na.enc\na.enc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::RunOutcome outcome;
        // The failure's kind is left at its default, so the groups can only come from the text of
        // the reason.
        for (const auto& [reason, path] : c.failures)
            outcome.failures.add({path, path, reason, {}});
        EXPECT_EQ(core::outcome_details(outcome), c.details);
    }
}

TEST(RunOutcome, NotesBesideTheProgressLines) {
    struct Case {
        core::EventKind kind;
        const char* reason;
        const char* line;  // "" for none
    };
    // After "p: " an unread folder's reason starts in lower case, while a skipped folder's keeps
    // its capital. A failed file gives no note, as its progress line already tells the reason.
    const Case cases[] = {
        {core::EventKind::path_empty, "no such file or folder", "p: no such file or folder"},
        {core::EventKind::folder_unread, "Too many open files", "p: too many open files"},
        {core::EventKind::folder_skipped, "Permission denied", "p: skipped: Permission denied"},
        {core::EventKind::not_shredded, "file has other hard links",
         "p: not securely deleted: file has other hard links"},
        {core::EventKind::replaced, "", "p: replaced an existing file"},
        {core::EventKind::file_failed, "Interrupted", ""},
        {core::EventKind::file_started, "", ""},
    };
    for (const auto& c : cases) {
        core::RunEvent event;
        event.kind = c.kind;
        event.path = "p";
        event.name = "p";
        event.reason = c.reason;
        const auto line = core::note_line(event);
        // An absent line and an empty one look alike here. The reason is printed on a mismatch to
        // tell which case it was.
        EXPECT_EQ(line.value_or(""), c.line) << c.reason;
    }
}

TEST(RunOutcome, ListsKeepABoundedShareAndCountTheRest) {
    // A run of many failed files deep in a tree: every failure counts, but the lists keep
    // what a bounded memory holds, and the details say how many more there were.
    core::RunOutcome outcome;
    // With 5000 paths of over 4000 characters, the failures come to more than 20 million bytes of
    // text, which is meant to exceed what the list keeps.
    const std::string deep(4000, 'd');
    for (int i = 0; i < 5000; ++i) {
        outcome.failures.add({deep + "/" + std::to_string(i), std::to_string(i), "Interrupted",
                              core::ErrorKind::interrupted});
    }
    // size() counts every note added, kept or not, so totals stay right after the list is full.
    EXPECT_EQ(outcome.failures.size(), 5000u);
    EXPECT_LE(outcome.failures.bytes, core::Notes<core::FileNote>::MAX_BYTES);
    // Shows that the limit was really reached; if everything had fitted, the bound above would
    // prove little.
    EXPECT_LT(outcome.failures.kept.size(), 5000u);
    const std::string details = core::outcome_details(outcome);
    EXPECT_NE(details.find("Failed: " + std::to_string(outcome.failures.unkept()) + " more files"),
              std::string::npos);
}

}  // namespace
}  // namespace ostrivan::testing
