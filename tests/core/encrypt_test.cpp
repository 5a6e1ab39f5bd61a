// Encryption end to end: round trips, the container's name and permissions, secure
// deletion of the input, and failures that leave the folder as it was.

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"
#include "core_support.h"
#include "process_support.h"

namespace ostrivan::testing {
namespace {

using Report = std::pair<int, std::string>;

std::string text_like(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        text += "line " + std::to_string(line) + " of a text that compresses well\n";
    }
    return text.substr(0, size);
}

mode_t permissions_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(Encrypt, RoundTripsEverySizeWithAndWithoutCompression) {
    const std::size_t big = 3 * (1u << 20) + 5;  // crosses the 1 MiB chunks several times
    std::vector<std::pair<std::string, bool>> inputs;
    for (bool compress : {false, true}) {
        for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 4096u}) {
            inputs.emplace_back(pattern_bytes(size, static_cast<std::uint32_t>(size)), compress);
        }
        inputs.emplace_back(pattern_bytes(big), compress);
        // Whole chunks: the last read finds nothing, and the padding is a chunk of its own.
        inputs.emplace_back(pattern_bytes(2u << 20, 9), compress);
        inputs.emplace_back(text_like(big), compress);
    }
    for (const auto& [data, compress] : inputs) {
        SCOPED_TRACE(::testing::Message() << data.size() << " bytes, compress " << compress);
        TempDir dir;
        write_file(dir / "in.bin", data);
        RecordingContext rc("correct horse", {compress, false});
        ASSERT_TRUE(encrypt_path(rc.context, dir / "in.bin"));
        EXPECT_TRUE(read_file(dir / "in.bin") == data) << "the input was altered";
        EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"in.bin", "in.bin.enc"}));
        fs::remove(dir / "in.bin");
        ASSERT_TRUE(decrypt_path(rc.context, dir / "in.bin.enc"));
        EXPECT_TRUE(read_file(dir / "in.bin") == data) << "the round trip changed the data";
        EXPECT_TRUE(rc.reports.empty());
    }
}

TEST(Encrypt, NameEndingInTheSuffixGetsItTwice) {
    TempDir dir;
    write_file(dir / "a.enc", "not a container");
    RecordingContext rc;
    EXPECT_TRUE(encrypt_path(rc.context, dir / "a.enc"));
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.enc", "a.enc.enc"}));
    EXPECT_EQ(read_file(dir / "a.enc"), "not a container");
}

TEST(Encrypt, ShredOriginalRemovesTheInputAfterSuccess) {
    TempDir dir;
    write_file(dir / "in.txt", "secret");
    RecordingContext rc("correct horse", {false, true});
    EXPECT_TRUE(encrypt_path(rc.context, dir / "in.txt"));
    EXPECT_TRUE(rc.reports.empty());
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"in.txt.enc"});
    EXPECT_TRUE(decrypt_path(RecordingContext().context, dir / "in.txt.enc"));
    EXPECT_EQ(read_file(dir / "in.txt"), "secret");
}

TEST(Encrypt, ShredOfALinkedInputIsRefusedAndTheFileStillSucceeds) {
    TempDir dir;
    write_file(dir / "target.txt", "target");
    fs::create_symlink(dir / "target.txt", dir / "link.txt");
    RecordingContext rc("correct horse", {false, true});
    EXPECT_TRUE(encrypt_path(rc.context, dir / "link.txt"));
    EXPECT_EQ(rc.reports,
              (std::vector<Report>{{0, "Warning: Could not securely delete link.txt"}}));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_file(dir / "target.txt"), "target");
    EXPECT_TRUE(fs::is_regular_file(dir / "link.txt.enc"));
}

TEST(Encrypt, OutputsTakeTheInputsPermissionsNeverWiderAndWithinTheUmask) {
    struct PermissionCase {
        mode_t input;  // the plain file's mode
        mode_t mask;
    };
    const PermissionCase cases[] = {
        {0600, 022}, {0640, 022}, {0644, 022}, {0666, 022},
        {0755, 022}, {0644, 077}, {0666, 002}, {0600, 000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::oct << "input 0" << c.input << ", umask 0" << c.mask);
        UmaskGuard guard(c.mask);
        TempDir dir;
        write_file(dir / "in.txt", "data");
        fs::permissions(dir / "in.txt", fs::perms(c.input));
        write_file(dir / "in.txt.enc", "an old container");  // replaced, mode and all
        fs::permissions(dir / "in.txt.enc", fs::perms(0666));
        RecordingContext rc;
        ASSERT_TRUE(encrypt_path(rc.context, dir / "in.txt"));
        const mode_t container = c.input & ~c.mask;
        EXPECT_EQ(permissions_of(dir / "in.txt.enc"), container);
        ASSERT_TRUE(decrypt_path(rc.context, dir / "in.txt.enc"));  // replaces in.txt
        EXPECT_EQ(permissions_of(dir / "in.txt"), container & ~c.mask);
    }
}

struct BadInput {
    const char* label;
    std::string name;
    std::function<void(const std::string& path)> make;
    std::string reason;  // the platform's text, or a word our own text must contain
    bool platform = true;
};

TEST(Encrypt, UnusableInputReportsItsReasonAndWritesNothing) {
    const BadInput cases[] = {
        {"missing", "missing.txt", [](const std::string&) {},
         "cannot open missing.txt: No such file or directory"},
        {"folder", "folder", [](const std::string& p) { fs::create_directory(p); },
         "cannot open folder: Is a directory"},
        {"dangling link (its target named)", "dangling",
         [](const std::string& p) { fs::create_symlink("nowhere", p); },
         "cannot open nowhere: No such file or directory"},
        {"link loop", "loop", [](const std::string& p) { fs::create_symlink("loop", p); },
         "cannot open loop: Too many levels of symbolic links"},
        {"FIFO", "pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "",
         false},
        {"name not UTF-8", "bad\xff.txt", [](const std::string& p) { write_file(p, "x"); }, "UTF-8",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        c.make(dir / c.name);
        const auto before = list_names(dir.path());
        RecordingContext rc;
        EXPECT_FALSE(encrypt_path(rc.context, dir / c.name));
        ASSERT_EQ(rc.reports.size(), 1u);
        EXPECT_EQ(rc.reports[0].first, 0);
        const std::string prefix = "Error encrypting " + c.name + ": ";
        EXPECT_EQ(rc.reports[0].second.rfind(prefix, 0), 0u) << rc.reports[0].second;
        EXPECT_GT(rc.reports[0].second.size(), prefix.size());
        if (c.platform) {
            EXPECT_EQ(rc.reports[0].second, prefix + c.reason);
        }
        EXPECT_NE(rc.reports[0].second.find(c.reason, prefix.size()), std::string::npos);
        EXPECT_EQ(list_names(dir.path()), before);
        std::error_code ec;
        fs::remove(dir / c.name, ec);  // TempDir's clean-up stumbles over a link loop
    }
}

TEST(Encrypt, PermissionDeniedReportsItsReasonAndWritesNothing) {
    // Root reads and writes whatever the mode bits say: the files are encrypted as
    // another user then.
    TempDir dir;
    fs::create_directory(dir / "locked");
    write_file(dir / "locked/in.txt", "data");
    write_file(dir / "unreadable.txt", "data");
    give_to_unprivileged(dir.path());
    fs::permissions(dir / "locked", fs::perms(0555));
    fs::permissions(dir / "unreadable.txt", fs::perms::none);
    const std::optional<std::string> seen = where_permissions_hold([&] {
        RecordingContext rc;
        std::string text;
        for (const char* name : {"locked/in.txt", "unreadable.txt"}) {
            text += encrypt_path(rc.context, dir / name) ? "encrypted\n" : "failed\n";
        }
        for (const auto& [percent, message] : rc.reports) text += message + "\n";
        return text;
    });
    ASSERT_TRUE(seen.has_value()) << "the files could not be encrypted as another user";
    std::vector<std::string> lines;
    std::istringstream text(*seen);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << *seen;
    EXPECT_EQ(lines[0], "failed");
    EXPECT_EQ(lines[1], "failed");
    // The file's name, then the platform's reason; the words between may name the
    // output or the input.
    for (const auto& [line, name] :
         {std::pair{lines[2], "in.txt"}, std::pair{lines[3], "unreadable.txt"}}) {
        EXPECT_EQ(line.rfind(std::string("Error encrypting ") + name + ": ", 0), 0u) << line;
        EXPECT_NE(line.find("Permission denied"), std::string::npos) << line;
    }
    EXPECT_EQ(list_names(dir / "locked"), std::vector<std::string>{"in.txt"});
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"locked", "unreadable.txt"}));
    fs::permissions(dir / "unreadable.txt", fs::perms(0600));
    EXPECT_EQ(read_file(dir / "locked/in.txt"), "data");
    EXPECT_EQ(read_file(dir / "unreadable.txt"), "data");
}

TEST(Encrypt, WhatStandsAtTheOutputSurvivesAFailedWrite) {
    TempDir dir;
    write_file(dir / "in.bin", pattern_bytes(3u << 20));
    {
        SCOPED_TRACE("an old container, and the write fails halfway as on a full disk");
        write_file(dir / "in.bin.enc", "old container");
        RecordingContext rc;
        {
            FileSizeLimit limit(1u << 20);
            EXPECT_FALSE(encrypt_path(rc.context, dir / "in.bin"));
        }
        EXPECT_EQ(rc.reports,
                  (std::vector<Report>{
                      {0, "Error encrypting in.bin: cannot write in.bin.enc: File too large"}}));
        EXPECT_EQ(read_file(dir / "in.bin.enc"), "old container");
        EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"in.bin", "in.bin.enc"}));
        fs::remove(dir / "in.bin.enc");
    }
    SCOPED_TRACE("a folder in the way of the output");
    fs::create_directory(dir / "in.bin.enc");
    write_file(dir / "in.bin.enc/kept", "kept");
    RecordingContext rc;
    EXPECT_FALSE(encrypt_path(rc.context, dir / "in.bin"));
    EXPECT_EQ(rc.reports,
              (std::vector<Report>{{0, "Error encrypting in.bin: cannot create in.bin.enc in " +
                                           dir.path().string() + ": Is a directory"}}));
    EXPECT_EQ(read_file(dir / "in.bin.enc/kept"), "kept");
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"in.bin", "in.bin.enc"}));
}

}  // namespace
}  // namespace ostrivan::testing
