// An input that changes while it is being worked on. A container is read once, and what
// is decrypted is exactly what the tag was computed over: a change before that read is
// rejected, and after it only an overwrite in place (of bytes already read) goes unseen
// by the tag: the original is restored, never the changed bytes, and the changed
// container is kept. Where outputs can only be written under a name, a container is
// read twice (the tag, then the data, each chunk checked against the fingerprint kept
// in the first read): one that grows, shrinks, is overwritten or is replaced between the
// reads is rejected, an overwritten one as changed while it was read. An input replaced,
// changed, renamed over or linked to while it is encrypted fails: no container is
// published, the input is not deleted, and an earlier container stays.

#include <optional>

#include "fault_support.h"

namespace ostrivan::testing {
namespace {

const std::string AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";
const std::string CHANGED = "in.txt.enc was changed while it was read";
constexpr std::size_t PAYLOAD = 3u << 20;  // several read chunks

struct Change {
    const char* label;
    bool harmless_once_read;  // only changes bytes that were already read
    std::function<void(const fs::path& w, const std::string& container)> apply;
};

enum class Moment { between_the_reads, before_the_read, after_the_read };

struct Read {
    const char* label;
    bool compressed;
    Moment moment;
    bool named = false;  // outputs have a name from the start
};

/// True when this process holds `path` open.
bool is_open(const std::string& path) {
    const auto open = open_files_in(fs::path(path).parent_path());
    return std::any_of(open.begin(), open.end(), [&](const OpenFile& f) { return f.path == path; });
}

TEST(ChangedInput, ContainerChangedWhileItIsReadIsRejectedOrRestoredAsItWasRead) {
    const Change changes[] = {
        {"grows", false,
         [](auto, const std::string& c) {
             std::ofstream(c, std::ios::binary | std::ios::app) << std::string(16, 'x');
         }},
        {"shrinks", false,
         [](auto, const std::string& c) { fs::resize_file(c, fs::file_size(c) - 16); }},
        {"is overwritten in place", true, [](auto, const std::string& c) { flip_byte(c, 40); }},
        {"is replaced by another container", false,
         [](const fs::path& w, const std::string& c) { fs::rename(w / "other/in.txt.enc", c); }},
    };
    const Read reads[] = {
        {"compressed, before its one read", true, Moment::before_the_read},
        {"compressed, after its one read", true, Moment::after_the_read},
        {"uncompressed, before its one read", false, Moment::before_the_read},
        {"uncompressed, after its one read", false, Moment::after_the_read},
        {"compressed, between its two reads, outputs named", true, Moment::between_the_reads, true},
        {"uncompressed, between its two reads, outputs named", false, Moment::between_the_reads,
         true},
    };
    TempDir made;  // the containers, made once
    for (const char* folder : {"plain", "packed", "other"}) fs::create_directory(made / folder);
    write_pattern_file(made / "plain/in.txt", PAYLOAD);
    fs::copy_file(made / "plain/in.txt", made / "packed/in.txt");
    write_file(made / "next.txt", "next");
    write_file(made / "other/in.txt", "another file of the same name");
    Recorder maker;
    ASSERT_EQ(maker
                  .run({made / "plain/in.txt", made / "next.txt", made / "other/in.txt"},
                       core::Mode::encrypt)
                  .message,
              "Successfully processed 3/3 files");
    Recorder packer(core::JobOptions{true, false});
    ASSERT_TRUE(encrypt_path(packer.context, made / "packed/in.txt"));
    const std::string original = file_sha256(made / "plain/in.txt");

    for (const auto& read : reads) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string("the container ") + change.label + ", " + read.label);
            TempDir dir;
            const fs::path w = dir.path();
            fs::create_directory(w / "other");
            fs::copy_file(made / (read.compressed ? "packed/in.txt.enc" : "plain/in.txt.enc"),
                          w / "in.txt.enc");
            for (const char* name : {"next.txt.enc", "other/in.txt.enc"}) {
                fs::copy_file(made.path() / name, w / name);
            }
            write_file((w / "in.txt").string(), "old file under the final name");

            const std::string container = (w / "in.txt.enc").string();
            Recorder rec(core::JobOptions{false, true});
            rec.context.seams.unnamed_outputs = !read.named;
            std::string changed_hash;
            auto change_once = [&] {
                if (!changed_hash.empty()) return;
                change.apply(w, container);
                changed_hash = file_sha256(container);
            };
            if (read.moment == Moment::before_the_read) {
                // The first poll for a stop while the container is open comes before
                // any of its ciphertext is read.
                rec.context.cancelled = [&] {
                    if (is_open(container)) change_once();
                    return false;
                };
            } else {
                const double at = read.moment == Moment::between_the_reads ? 0.5 : 1.0;
                rec.on_fraction = [&, at](double f) {
                    if (f >= at - 1e-6 && rec.fractions.size() == 1) change_once();
                };
            }
            rec.run({container, (w / "next.txt.enc").string()}, core::Mode::decrypt);
            ASSERT_FALSE(changed_hash.empty()) << "the moment never came";

            const bool restored =
                read.moment == Moment::after_the_read && change.harmless_once_read;
            std::vector<std::string> names = {"in.txt", "in.txt.enc", "next.txt", "other"};
            if (restored) {
                // Decrypted from the bytes read, not from the changed file; the change
                // is in no restored file, so the container is not shredded.
                EXPECT_EQ(rec.reports,
                          (Reports{{0, "Processing in.txt.enc..."},
                                   {0, "Warning: Could not securely delete in.txt.enc"},
                                   {50, "Processing next.txt.enc..."},
                                   {100, "Complete!"}}));
                EXPECT_EQ(file_sha256((w / "in.txt").string()), original);
                EXPECT_EQ(file_sha256(container), changed_hash) << "the container was kept";
            } else {
                // Bytes already read and authenticated, then overwritten before the second
                // read, are found by their fingerprints; any other change fails authentication.
                const bool overwritten_between =
                    read.moment == Moment::between_the_reads && change.harmless_once_read;
                const std::string reason = overwritten_between ? CHANGED : AUTH_FAILED;
                EXPECT_EQ(rec.reports, (Reports{{0, "Processing in.txt.enc..."},
                                                {0, "Error decrypting in.txt.enc: " + reason},
                                                {50, "Processing next.txt.enc..."},
                                                {100, "Complete!"}}));
                EXPECT_EQ(contents((w / "in.txt").string()), "old file under the final name");
                EXPECT_EQ(file_sha256(container), changed_hash) << "the container was left alone";
            }
            EXPECT_EQ(contents((w / "next.txt").string()), "next");
            EXPECT_EQ(list_names(w), names);
        }
    }
}

TEST(ChangedInput, InputChangedWhileEncryptedFailsPublishesNothingAndDeletesNothing) {
    struct InputChange {
        const char* label;
        std::function<void(const fs::path& w, const std::string& input)> apply;
    };
    const InputChange changes[] = {
        {"is replaced by another file",
         [](const fs::path& w, const std::string& in) { fs::rename(w / "replacement", in); }},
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
        write_file(dir / "replacement", "a new file under the input's name");
        write_file(dir / "in.txt.enc", "an earlier container");
        write_file(dir / "next.txt", "next");
        Recorder rec(core::JobOptions{false, true});
        std::string changed_hash;
        rec.on_fraction = [&](double) {
            if (!changed_hash.empty()) return;
            change.apply(dir.path(), input);  // midway through the read
            changed_hash = file_sha256(input);
        };
        const BatchResult done = rec.run({input, dir / "next.txt"}, core::Mode::encrypt);

        EXPECT_EQ(rec.reports,
                  (Reports{{0, "Processing in.txt..."},
                           {0, "Error encrypting in.txt: in.txt was changed while it was read"},
                           {50, "Processing next.txt..."},
                           {100, "Complete!"}}));
        EXPECT_EQ(done.message, "Processed 1/2 files successfully, 1 failed");
        EXPECT_EQ(file_sha256(input), changed_hash) << "the input was left as it is";
        EXPECT_EQ(read_file(dir / "in.txt.enc"), "an earlier container") << "it was replaced";
        EXPECT_EQ(decrypted_bytes(dir / "next.txt.enc"), "next");
        EXPECT_TRUE(temporaries(dir.path()).empty());
    }
}

}  // namespace
}  // namespace ostrivan::testing
