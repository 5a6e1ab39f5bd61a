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
    };
    TempDir dir;
    std::vector<std::string> args{"--cli", "-p", "pw"};
    std::vector<std::string> expected = header_lines("ENCRYPT", names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        write_file(dir / names[i].name, "x");
        args.push_back(dir / names[i].name);
        // Built by appending: GCC 12 warns falsely (-Wrestrict) about "[" + std::string.
        std::string line = "[";
        line.append(std::to_string(i * 100 / names.size())).append("%] Processing ");
        expected.push_back(line.append(names[i].shown).append("..."));
    }
    for (const char* line : {"[100%] Complete!", "", "Operation complete!"}) {
        expected.push_back(line);
    }
    RunResult run = run_program(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lines_of(run.out), expected);
    for (const auto& n : names) EXPECT_TRUE(fs::exists(dir / (n.name + ".enc"))) << n.shown;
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

}  // namespace
}  // namespace ostrivan::testing
