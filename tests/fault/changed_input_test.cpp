// An input that changes while it is being worked on. A container that grows, shrinks,
// is overwritten or is replaced between the tag check and the decryption is rejected;
// an input replaced, changed or given another name during encryption is never shredded.

#include "fault_support.h"

namespace ostrivan::testing {
namespace {

const std::string AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";
constexpr std::size_t PAYLOAD = 3u << 20;  // several read chunks

struct Change {
    const char* label;
    std::function<void(const fs::path& w, const std::string& container)> apply;
};

TEST(ChangedInput, ContainerChangedBetweenTheTwoReadsIsRejected) {
    const Change changes[] = {
        {"grows",
         [](auto, const std::string& c) {
             std::ofstream(c, std::ios::binary | std::ios::app) << std::string(16, 'x');
         }},
        {"shrinks", [](auto, const std::string& c) { fs::resize_file(c, fs::file_size(c) - 16); }},
        {"is overwritten in place", [](auto, const std::string& c) { flip_byte(c, 40); }},
        {"is replaced by another container",
         [](const fs::path& w, const std::string& c) { fs::rename(w / "other/in.txt.enc", c); }},
    };
    TempDir made;  // the containers, made once
    fs::create_directory(made.path() / "other");
    write_pattern_file(made / "in.txt", PAYLOAD);
    write_file(made / "next.txt", "next");
    write_file(made / "other/in.txt", "another file of the same name");
    Recorder maker;
    ASSERT_EQ(
        maker.run({made / "in.txt", made / "next.txt", made / "other/in.txt"}, core::Mode::encrypt)
            .message,
        "Successfully processed 3/3 files");
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string("the container ") + change.label);
        TempDir dir;
        const fs::path w = dir.path();
        fs::create_directory(w / "other");
        for (const char* name : {"in.txt.enc", "next.txt.enc", "other/in.txt.enc"}) {
            fs::copy_file(made.path() / name, w / name);
        }
        write_file((w / "in.txt").string(), "old file under the final name");

        const std::string container = (w / "in.txt.enc").string();
        Recorder rec(core::JobOptions{false, true});
        std::string changed_hash;
        rec.on_fraction = [&](double f) {
            if (f < 0.5 || !changed_hash.empty()) return;
            change.apply(w, container);  // the first read is done; the second not begun
            changed_hash = file_sha256(container);
        };
        rec.run({container, (w / "next.txt.enc").string()}, core::Mode::decrypt);

        EXPECT_EQ(rec.reports, (Reports{{0, "Processing in.txt.enc..."},
                                        {0, "Error decrypting in.txt.enc: " + AUTH_FAILED},
                                        {50, "Processing next.txt.enc..."},
                                        {100, "Complete!"}}));
        EXPECT_EQ(contents((w / "in.txt").string()), "old file under the final name");
        EXPECT_EQ(file_sha256(container), changed_hash) << "the container was left alone";
        EXPECT_EQ(contents((w / "next.txt").string()), "next");
        EXPECT_EQ(list_names(w),
                  (std::vector<std::string>{"in.txt", "in.txt.enc", "next.txt", "other"}));
    }
}

TEST(ChangedInput, InputReplacedDuringEncryptionIsNotShredded) {
    TempDir dir;
    const std::string input = dir / "in.txt";
    write_pattern_file(input, PAYLOAD);
    const std::string original = file_sha256(input);
    write_file(dir / "replacement", "a new file under the input's name");
    write_file(dir / "next.txt", "next");

    Recorder rec(core::JobOptions{false, true});
    bool replaced = false;
    rec.on_fraction = [&](double) {
        if (!replaced) fs::rename(dir / "replacement", input);  // midway through the read
        replaced = true;
    };
    rec.run({input, dir / "next.txt"}, core::Mode::encrypt);

    EXPECT_EQ(rec.reports, (Reports{{0, "Processing in.txt..."},
                                    {0, "Warning: Could not securely delete in.txt"},
                                    {50, "Processing next.txt..."},
                                    {100, "Complete!"}}));
    EXPECT_EQ(contents(input), "a new file under the input's name");
    write_file(dir / "restored", decrypted_bytes(dir / "in.txt.enc"));
    EXPECT_EQ(file_sha256(dir / "restored"), original) << "the container holds what was read";
    fs::remove(dir / "restored");
    EXPECT_EQ(decrypted_bytes(dir / "next.txt.enc"), "next");
    EXPECT_EQ(list_names(dir.path()),
              (std::vector<std::string>{"in.txt", "in.txt.enc", "next.txt.enc"}));
}

TEST(ChangedInput, InputChangedOrGivenAnotherNameDuringEncryptionIsNotShredded) {
    const Change changes[] = {
        {"grows",
         [](auto, const std::string& in) {
             std::ofstream(in, std::ios::binary | std::ios::app) << "written meanwhile";
         }},
        {"is overwritten in place", [](auto, const std::string& in) { flip_byte(in, 7); }},
        {"shrinks", [](auto, const std::string& in) { fs::resize_file(in, 1000); }},
        {"gets a second hard link",
         [](const fs::path& w, const std::string& in) {
             fs::create_hard_link(in, w / "snapshot");
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string("the input ") + change.label);
        TempDir dir;
        const std::string input = dir / "in.txt";
        write_pattern_file(input, PAYLOAD);
        Recorder rec(core::JobOptions{false, true});
        std::string changed_hash;
        rec.on_fraction = [&](double) {
            if (!changed_hash.empty()) return;
            change.apply(dir.path(), input);  // midway through the read
            changed_hash = file_sha256(input);
        };
        rec.run({input}, core::Mode::encrypt);

        EXPECT_EQ(rec.reports, (Reports{{0, "Processing in.txt..."},
                                        {0, "Warning: Could not securely delete in.txt"},
                                        {100, "Complete!"}}));
        EXPECT_EQ(file_sha256(input), changed_hash) << "the input was left as it is";
        EXPECT_TRUE(fs::exists(dir / "in.txt.enc"));
    }
}

}  // namespace
}  // namespace ostrivan::testing
