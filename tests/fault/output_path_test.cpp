// What stands at the output path: a symbolic link pointing elsewhere, a folder, the
// input itself. Each case is followed by an ordinary file, so the run must go on.

#include "fault_support.h"

namespace ostrivan::testing {
namespace {

const std::string AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";

struct OutputCase {
    const char* label;
    core::Mode mode;
    bool shred;
    std::function<void(const fs::path& w)> arrange;  // w holds the inputs already
    std::string faulty;                              // chosen first, inside w
    std::string message;                             // its report, if any
    std::vector<Expect> edits;                       // relative to the root
};

void link_out(const fs::path& at, bool dangling) {
    fs::create_symlink(dangling ? "../outside/absent" : "../outside/target", at);
}

TEST(OutputPath, WhatStandsThereIsReplacedOnlyOnSuccessAndNeverWrittenThrough) {
    using E = Expect;
    const auto enc = core::Mode::encrypt;
    const auto dec = core::Mode::decrypt;
    const OutputCase cases[] = {
        {"link to a file elsewhere",
         enc,
         false,
         [](auto w) { link_out(w / "in.txt.enc", false); },
         "in.txt",
         "",
         {{"w/in.txt.enc", E::container_of, "secret"}}},
        {"dangling link",
         enc,
         false,
         [](auto w) { link_out(w / "in.txt.enc", true); },
         "in.txt",
         "",
         {{"w/in.txt.enc", E::container_of, "secret"}}},
        {"link to a file elsewhere",
         dec,
         false,
         [](auto w) { link_out(w / "in.txt", false); },
         "in.txt.enc",
         "",
         {{"w/in.txt", E::text, "secret"}}},
        {"dangling link",
         dec,
         true,
         [](auto w) { link_out(w / "in.txt", true); },
         "in.txt.enc",
         "",
         {{"w/in.txt", E::text, "secret"}, {"w/in.txt.enc", E::gone, ""}}},
        {"link, tampered container",
         dec,
         true,
         [](auto w) {
             link_out(w / "in.txt", false);
             flip_byte((w / "in.txt.enc").string(), 40);
         },
         "in.txt.enc",
         "Error decrypting in.txt.enc: " + AUTH_FAILED,
         {}},
        {"folder in the way",
         enc,
         true,
         [](auto w) {
             fs::create_directory(w / "in.txt.enc");
             write_file((w / "in.txt.enc/kept").string(), "kept");
         },
         "in.txt",
         "Error encrypting in.txt: cannot create in.txt.enc in {W}: Is a directory",
         {}},
        {"empty folder in the way",
         dec,
         true,
         [](auto w) { fs::create_directory(w / "in.txt"); },
         "in.txt.enc",
         "Error decrypting in.txt.enc: cannot create in.txt in {W}: Is a directory",
         {}},
        {"container named as its stored name",
         dec,
         false,
         [](auto w) { fs::rename(w / "in.txt.enc", w / "in.txt"); },
         "in.txt",
         "",
         {{"w/in.txt", E::text, "secret"}}},
        {"container named as its stored name",
         dec,
         true,
         [](auto w) { fs::rename(w / "in.txt.enc", w / "in.txt"); },
         "in.txt",
         "",
         {{"w/in.txt", E::text, "secret"}}},
        {"container named as its stored name, tampered",
         dec,
         true,
         [](auto w) {
             fs::rename(w / "in.txt.enc", w / "in.txt");
             flip_byte((w / "in.txt").string(), 1);
         },
         "in.txt",
         "Error decrypting in.txt: " + AUTH_FAILED,
         {}},
    };
    TempDir made;  // the containers of the decrypting cases, made once
    write_file(made / "in.txt", "secret");
    write_file(made / "next.txt", "next");
    Recorder maker;
    ASSERT_EQ(maker.run({made / "in.txt", made / "next.txt"}, enc).message,
              "Successfully processed 2/2 files");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + (c.mode == dec ? ", decrypting" : ", encrypting") +
                     (c.shred ? " with shred" : ""));
        TempDir dir;
        const fs::path w = dir.path() / "w";
        fs::create_directories(w);
        fs::create_directories(dir.path() / "outside");
        write_file(dir / "outside/target", "a file outside");
        for (const std::string name : {"in.txt", "next.txt"}) {
            const std::string file = c.mode == dec ? name + ".enc" : name;
            fs::copy_file(made / file, w / file);
        }
        c.arrange(w);
        const Snapshot before = snapshot(dir.path());

        const std::string next = c.mode == dec ? "next.txt.enc" : "next.txt";
        Recorder rec(core::JobOptions{false, c.shred});
        rec.run({(w / c.faulty).string(), (w / next).string()}, c.mode);
        Reports expected{{0, "Processing " + c.faulty + "..."}};
        if (!c.message.empty()) expected.emplace_back(0, in_folder(c.message, w));
        expected.insert(expected.end(), {{50, "Processing " + next + "..."}, {100, "Complete!"}});
        EXPECT_EQ(rec.reports, expected);

        std::vector<Expect> edits = c.edits;
        if (c.mode == dec) {
            edits.push_back({"w/next.txt", E::text, "next"});
        } else {
            edits.push_back({"w/next.txt.enc", E::container_of, "next"});
        }
        if (c.shred) edits.push_back({"w/" + next, E::gone, ""});
        expect_changes(dir.path(), before, edits);
        for (const auto& e : c.edits) {
            if (e.kind != E::gone) {
                EXPECT_FALSE(fs::is_symlink(dir.path() / e.rel)) << e.rel;
            }
        }
    }
}

}  // namespace
}  // namespace ostrivan::testing
