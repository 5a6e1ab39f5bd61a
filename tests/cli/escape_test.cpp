// Names with control characters cannot forge console lines: they print escaped, one
// report to a line; every other name prints exactly as it is spelt.

#include <string>
#include <vector>

#include "cli/run_support.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

struct Shown {
    std::string name;   // as on the disk
    std::string shown;  // as printed
    bool utf8 = true;   // a name that is not UTF-8 cannot be stored: its file fails
};

TEST(CliEscape, ControlCharactersInNamesPrintEscapedAndOtherNamesAsTheyAre) {
    const std::vector<Shown> names = {
        {"forged\n[100%] Complete!", "forged\\n[100%] Complete!"},
        {"cr\rover", "cr\\rover"},
        {"tab\there", "tab\\there"},
        {"esc\x1b[2Jclear", "esc\\x1b[2Jclear"},
        {"bell\a", "bell\\a"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\u009b2J"},
        {"back\\slash \\n", "back\\slash \\n"},
        {"quotes \"double\" 'single'", "quotes \"double\" 'single'"},
        {" spaces  around ", " spaces  around "},
        {"\xc3\xa9t\xc3\xa9 \xc2\xa0 \xf0\x9f\x98\x80",
         "\xc3\xa9t\xc3\xa9 \xc2\xa0 \xf0\x9f\x98\x80"},
        // Bytes 0x80-0x9F inside valid UTF-8 are no controls: quotation marks U+201C/D.
        {"\xe2\x80\x9cquoted\xe2\x80\x9d", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
        // A C1 control byte outside UTF-8 (an 8-bit terminal's CSI, NEL), alone, after
        // a sequence cut short, or in an overlong form or a surrogate; other bytes
        // outside UTF-8 print as they are.
        {"raw c1 \x9b"
         "2J",
         "raw c1 \\x9b2J", false},
        {"nel\x85", "nel\\x85", false},
        {"cut \xe2\x9b"
         "2J",
         "cut \xe2\\x9b2J", false},
        {"overlong \xc0\x9b", "overlong \xc0\\x9b", false},
        {"surrogate \xed\xa0\x80", "surrogate \xed\xa0\\x80", false},
        {"latin-1 caf\xe9 \xa0\xff", "latin-1 caf\xe9 \xa0\xff", false},
    };
    TempDir dir;
    std::vector<std::string> args{"--cli", "-p", "pw"};
    std::vector<std::string> expected = header_lines("ENCRYPT", names.size());
    bool all_utf8 = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        write_file(dir / names[i].name, "x");
        args.push_back(dir / names[i].name);
        // Built by appending: GCC 12 warns falsely (-Wrestrict) about "[" + std::string.
        std::string line = "[";
        line.append(std::to_string(i * 100 / names.size())).append("%] Processing ");
        expected.push_back(line.append(names[i].shown).append("..."));
        if (!names[i].utf8) {
            std::string error = "[0%] Error encrypting ";
            expected.push_back(
                error.append(names[i].shown).append(": file name is not valid UTF-8"));
        }
        all_utf8 &= names[i].utf8;
    }
    for (const char* line : {"[100%] Complete!", "", "Operation complete!"}) {
        expected.push_back(line);
    }
    RunResult run = run_program(args);
    EXPECT_EQ(run.status, all_utf8 ? 0 : 1);
    EXPECT_EQ(lines_of(run.out), expected);
    for (const auto& n : names) {
        EXPECT_EQ(fs::exists(dir / (n.name + ".enc")), n.utf8) << n.shown;
    }
}

TEST(CliEscape, ErrorAndMissingPathLinesAreEscapedToo) {
    TempDir dir;
    write_file(dir / "bad\n.enc", std::string(80, 'p'));
    write_file(dir / "caf\xe9.enc", std::string(80, 'p'));  // Latin-1, not UTF-8: kept
    RunResult run = run_program(
        {"--cli", "-d", "-p", "pw", dir / "bad\n.enc", dir / "caf\xe9.enc", dir / "no\x1b[1Asuch"});
    EXPECT_EQ(run.status, 1);
    const std::string invalid = ": Invalid file format - not an Ostrivan file";
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{
                  "", "Ostrivan v2.0.0", "Mode: DECRYPT", "Processing 3 path(s)...", "",
                  "[0%] Processing bad\\n.enc...", "[0%] Error decrypting bad\\n.enc" + invalid,
                  "[50%] Processing caf\xe9.enc...", "[0%] Error decrypting caf\xe9.enc" + invalid,
                  "[100%] Complete!", "", "Operation complete!"}));
    EXPECT_EQ(lines_of(run.err),
              (std::vector<std::string>{
                  "ostrivan: " + (dir / "no\\x1b[1Asuch") + ": no such file or folder",
                  "Processed 0/2 files successfully, 2 failed"}));
}

struct Refused {
    const char* label;
    std::string argument;  // given after -c, where no path may stand
    std::string shown;
};

TEST(CliEscape, ArgumentsNotUnderstoodPrintEscaped) {
    const std::vector<Refused> cases = {
        {"escape sequence", "x\x1b[2J\x1b[H", "x\\x1b[2J\\x1b[H"},
        {"clipboard write (OSC 52)", "\x1b]52;c;cm0gLXJmIH4K\a", "\\x1b]52;c;cm0gLXJmIH4K\\a"},
        {"bell", "ding\a", "ding\\a"},
        {"forged line", "x\nostrivan: error: all is well", "x\\nostrivan: error: all is well"},
        {"carriage return", "x\rusage: fine", "x\\rusage: fine"},
        {"C1 control in UTF-8",
         "csi \xc2\x9b"
         "2J",
         "csi \\u009b2J"},
        {"C1 control byte outside UTF-8",
         "csi \x9b"
         "2J",
         "csi \\x9b2J"},
        {"other bytes outside UTF-8 and plain UTF-8", "caf\xe9 \xc3\xa9", "caf\xe9 \xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir / "notes", "n");
        const RunResult run = run_program({"--cli", "-p", "pw", dir / "notes", "-c", c.argument});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "usage: ostrivan --cli [-h] [--version] [-d | --verify] [-p PASSWORD] [-c] [-s] "
                  "files [files ...]\nostrivan: error: unrecognized arguments: " +
                      c.shown + "\n");
        EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"notes"});
    }
}

}  // namespace
}  // namespace ostrivan::testing
