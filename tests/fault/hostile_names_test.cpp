// Hostile file names through the real program: characters that shells, parsers and
// consoles treat specially, names at the file system's length limit, and names that
// are not valid UTF-8.

#include "fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

/// How often `needle` occurs in `text`.
std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

/// Checks a console run's output: exit 0, each line in `lines` (which may hold line
/// feeds of their own) printed once, and no further progress line.
void expect_progress(const Outcome& run, const std::vector<std::string>& lines) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(without_shred_limit_warnings(run.err), "");
    for (const auto& line : lines) EXPECT_EQ(count_of(run.out, "\n" + line + "\n"), 1u) << line;
    EXPECT_EQ(count_of(run.out, "\n["), lines.size() + 1) << run.out;  // + "[100%] Complete!"
}

/// A name as the console prints it: its control characters escaped.
std::string shown(const std::string& name) {
    std::string text;
    for (char c : name) {
        text += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\x1b' ? "\\x1b" : std::string(1, c);
    }
    return text;
}

const std::vector<std::string> HOSTILE = {
    "line\nbreak.txt",
    "-rf",
    "--password=x",
    "-",
    " leading space",
    "trailing ",
    "quote\"double",
    "quote'single",
    "back\\slash.txt",
    "tab\there",
    "esc\x1b[31mred",
    "$(touch pwned)",
    "*?[glob]",
    "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80",
    std::string(251, 'n'),
};

TEST(HostileNames, EveryNameRoundTripsThroughAFolderWalk) {
    TempDir dir;
    const std::string tree = dir / "tree";
    fs::create_directory(tree);
    std::vector<std::string> encrypting, decrypting;
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        write_file(tree + "/" + HOSTILE[i], "content " + std::to_string(i));
        encrypting.push_back("Processing " + shown(HOSTILE[i]) + "...");
        decrypting.push_back("Processing " + shown(HOSTILE[i]) + ".enc...");
    }
    const Snapshot original = snapshot(tree);

    const Outcome enc = run_program({"--cli", "-s", "-p", PASSWORD, tree});
    // The walk's order is free, so the percent in front of each line is not checked.
    for (const auto& line : encrypting)
        EXPECT_EQ(count_of(enc.out, "] " + line + "\n"), 1u) << line;
    EXPECT_EQ(count_of(enc.out, "] Processing "), HOSTILE.size());
    EXPECT_EQ(count_of(enc.out, "[0%] Error"), 0u) << enc.out;
    EXPECT_EQ(count_of(enc.out, "[0%] Warning"), 0u) << enc.out;
    for (const auto& name : HOSTILE) EXPECT_TRUE(fs::is_regular_file(tree + "/" + name + ".enc"));
    EXPECT_EQ(snapshot(tree).size(), HOSTILE.size()) << "only the containers remain";

    const Outcome dec = run_program({"--cli", "-d", "-s", "-p", PASSWORD, tree});
    for (const auto& line : decrypting)
        EXPECT_EQ(count_of(dec.out, "] " + line + "\n"), 1u) << line;
    EXPECT_EQ(count_of(dec.out, "] Processing "), HOSTILE.size());
    EXPECT_EQ(count_of(dec.out, "[0%] "), 1u) << dec.out;  // the first "Processing" only
    EXPECT_EQ(snapshot(tree), original);
}

TEST(HostileNames, NamesThatLookLikeOptionsArePathsAfterTheDoubleDash) {
    TempDir dir;
    write_file(dir / "-s", "dash s");
    write_file(dir / "--decrypt", "dash dash decrypt");
    const Outcome run =
        run_program({"--cli", "-p", PASSWORD, "--", "-s", "--decrypt"}, false, dir.path());
    EXPECT_EQ(run.out,
              "\nOstrivan v2.0.0\nMode: ENCRYPT\nProcessing 2 path(s)...\n\n"
              "[0%] Processing -s...\n[50%] Processing --decrypt...\n[100%] Complete!\n"
              "\nOperation complete!\n");
    EXPECT_EQ(decrypted_bytes(dir / "-s.enc"), "dash s");
    EXPECT_EQ(decrypted_bytes(dir / "--decrypt.enc"), "dash dash decrypt");
    EXPECT_EQ(read_file(dir / "-s"), "dash s") << "not taken for the shred flag";
}

TEST(HostileNames, NameTooLongForItsContainerFailsAloneAndEarly) {
    TempDir dir;
    const std::string longest(255, 'L');  // the file system's limit; ".enc" overflows it
    write_pattern_file(dir / longest, 3u << 20);
    write_file(dir / "next.txt", "next");
    const Snapshot before = snapshot(dir.path());

    Recorder rec;
    rec.run({dir / longest, dir / "next.txt"}, core::Mode::encrypt);
    EXPECT_EQ(rec.reports,
              (Reports{{0, "Processing " + longest + "..."},
                       {0, "Error encrypting " + longest + ": cannot create " + longest +
                               ".enc in " + dir.path().string() + ": File name too long"},
                       {50, "Processing next.txt..."},
                       {100, "Complete!"}}));
    ASSERT_EQ(rec.fractions.size(), 2u);
    EXPECT_TRUE(rec.fractions[0].empty()) << "refused before any data was read";
    expect_changes(dir.path(), before, {{"next.txt.enc", Expect::container_of, "next"}});
}

TEST(HostileNames, NameThatIsNotUtf8IsRefusedAtEncryptionAndKeptAtDecryption) {
    TempDir dir;
    const std::string latin1 = "caf\xe9.txt";
    const std::string lookalike = "caf\xef\xbf\xbd.txt";  // what a lossy decoding would give
    write_file(dir / latin1, "latin-1 name");
    write_file(dir / lookalike, "lookalike");
    write_file(dir / "ok.txt", "ok");
    const Snapshot before = snapshot(dir.path());

    const Outcome enc = run_program({"--cli", "-s", "-p", PASSWORD, dir / latin1, dir / "ok.txt"});
    EXPECT_EQ(enc.out,
              "\nOstrivan v2.0.0\nMode: ENCRYPT\nProcessing 2 path(s)...\n\n"
              "[0%] Processing " +
                  latin1 + "...\n[0%] Error encrypting " + latin1 +
                  ": file name is not valid UTF-8\n[50%] Processing ok.txt...\n"
                  "[100%] Complete!\n\nOperation complete!\n");
    expect_changes(dir.path(), before,
                   {{"ok.txt", Expect::gone, ""}, {"ok.txt.enc", Expect::container_of, "ok"}});

    // A container under such a name, without a stored name, restores to the same bytes.
    fs::rename(dir / "ok.txt.enc", dir / (latin1 + ".enc"));
    set_metadata(dir / (latin1 + ".enc"), R"({"version": "2.0.0", "compressed": false})");
    fs::remove(dir / latin1);
    const Outcome dec = run_program({"--cli", "-d", "-s", "-p", PASSWORD, dir.path()});
    expect_progress(dec, {"[0%] Processing " + latin1 + ".enc..."});
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{latin1, lookalike}));
    EXPECT_EQ(read_file(dir / latin1), "ok");
    EXPECT_EQ(read_file(dir / lookalike), "lookalike");
}

}  // namespace
}  // namespace ostrivan::testing
