// A plaintext is never more readable than its container was: a link of another user is
// never followed, wherever it stands and whenever it was put there, a file is read only
// when it is still the one listed, and an output gets no access entries from a default
// ACL of its folder.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/batch/batch.h"
#include "core/process_support.h"
#include "fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

constexpr uid_t SOMEONE_ELSE = 4321;
constexpr uid_t ME = 0;  // these tests run as root

enum class Met { named, walked };
enum class Swap {
    none,     // the link is there when the run lists its files
    by_link,  // a plain file is listed; at its turn a link stands in its place
    by_file,  // a plain file is listed; at its turn another file stands in its place
};
enum class Outcome { followed, link_of_another_user, replaced };

struct LinkCase {
    const char* label;
    Met met;  // chosen by name, or met in its chosen folder
    Swap swap;
    uid_t owner;  // of the link, or of the file swapped in
    uid_t folder_owner;
    Outcome outcome;
};

TEST(PlaintextAccess, OnlyThisUsersLinkIsFollowedAndOnlyWhenTheListingFoundIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const LinkCase cases[] = {
        {"another user's link chosen in that user's folder", Met::named, Swap::none, UNPRIVILEGED,
         UNPRIVILEGED, Outcome::link_of_another_user},
        {"another user's link chosen in this user's folder", Met::named, Swap::none, UNPRIVILEGED,
         ME, Outcome::link_of_another_user},
        {"this user's link chosen in another user's folder", Met::named, Swap::none, ME,
         UNPRIVILEGED, Outcome::followed},
        {"this user's link in a walked folder", Met::walked, Swap::none, ME, ME, Outcome::followed},
        {"the folder owner's link in a walked folder", Met::walked, Swap::none, UNPRIVILEGED,
         UNPRIVILEGED, Outcome::link_of_another_user},
        {"another user's link in this user's walked folder", Met::walked, Swap::none, UNPRIVILEGED,
         ME, Outcome::link_of_another_user},
        {"another user's link in a third user's walked folder", Met::walked, Swap::none,
         SOMEONE_ELSE, UNPRIVILEGED, Outcome::link_of_another_user},
        {"this user's link in another user's walked folder", Met::walked, Swap::none, ME,
         UNPRIVILEGED, Outcome::followed},
        {"chosen file swapped for the folder owner's link", Met::named, Swap::by_link, UNPRIVILEGED,
         UNPRIVILEGED, Outcome::link_of_another_user},
        {"walked file swapped for the folder owner's link", Met::walked, Swap::by_link,
         UNPRIVILEGED, UNPRIVILEGED, Outcome::link_of_another_user},
        {"chosen file swapped for this user's link", Met::named, Swap::by_link, ME, UNPRIVILEGED,
         Outcome::replaced},
        {"walked file swapped for this user's link", Met::walked, Swap::by_link, ME, UNPRIVILEGED,
         Outcome::replaced},
        {"chosen file replaced by another file", Met::named, Swap::by_file, UNPRIVILEGED,
         UNPRIVILEGED, Outcome::replaced},
        {"walked file replaced by another file", Met::walked, Swap::by_file, UNPRIVILEGED,
         UNPRIVILEGED, Outcome::replaced},
    };
    TempDir made;  // the containers, made once
    write_file(made / "secret", "private text");
    write_file(made / "next.txt", "next");
    Recorder maker;
    ASSERT_EQ(maker.run({made / "secret", made / "next.txt"}, core::Mode::encrypt).message,
              "Successfully processed 2/2 files");

    for (const core::Mode mode : {core::Mode::encrypt, core::Mode::decrypt}) {
        const bool dec = mode == core::Mode::decrypt;
        const std::string suffix = dec ? ".enc" : "";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (dec ? ", decrypting" : ", encrypting"));
            TempDir dir;
            fs::create_directories(dir / "private");
            fs::permissions(dir / "private", fs::perms::owner_all);
            fs::create_directories(dir / "shared");
            const std::string secret = dir / ("private/secret" + suffix);
            const std::string next = dir / ("next.txt" + suffix);
            fs::copy_file(made / ("secret" + suffix), secret);
            fs::copy_file(made / ("next.txt" + suffix), next);
            const std::string name = "planted" + suffix;
            const std::string planted = dir / ("shared/" + name);
            // What the other user puts under the name: a link to this user's secret, or
            // a copy of it.
            const auto plant = [&] {
                if (c.swap == Swap::by_file) {
                    fs::copy_file(secret, planted);
                } else {
                    fs::create_symlink(secret, planted);
                }
                ASSERT_EQ(::lchown(planted.c_str(), c.owner, c.owner), 0);
            };
            if (c.swap == Swap::none) {
                plant();
            } else {
                fs::copy_file(made / ("next.txt" + suffix), planted);  // what is listed
            }
            ASSERT_EQ(::chown((dir / "shared").c_str(), c.folder_owner, c.folder_owner), 0);

            Recorder rec;
            rec.on_event = [&](const core::RunEvent& event) {
                if (event.kind != core::EventKind::file_started || event.index != 0 ||
                    c.swap == Swap::none) {
                    return;
                }
                fs::rename(planted, dir / "moved");
                plant();
            };
            const std::string chosen = c.met == Met::named ? planted : dir / "shared";
            const BatchResult done = rec.run({chosen, next}, mode);

            const std::string verb = dec ? "decrypting " : "encrypting ";
            const std::string next_name = "next.txt" + suffix;
            const Reports went_on = {{50, "Processing " + next_name + "..."}, {100, "Complete!"}};
            Reports expected = {{0, "Processing " + name + "..."}};
            if (c.outcome == Outcome::followed) {
                EXPECT_EQ(done.message, "Successfully processed 2/2 files");
                const std::string output = dir / (dec ? "shared/secret" : "shared/planted.enc");
                EXPECT_EQ(dec ? contents(output) : decrypted_bytes(output), "private text");
            } else {
                EXPECT_EQ(done.message, "Processed 1/2 files successfully, 1 failed");
                expected.push_back({0, "Error " + verb + name + ": " +
                                           (c.outcome == Outcome::replaced
                                                ? name + " was replaced"
                                                : name + " is a link owned by another user")});
                EXPECT_EQ(list_names(dir / "shared"), std::vector<std::string>{name})
                    << "nothing written beside it";
            }
            expected.insert(expected.end(), went_on.begin(), went_on.end());
            EXPECT_EQ(rec.reports, expected);
            EXPECT_EQ(list_names(dir / "private"), std::vector<std::string>{"secret" + suffix});
            EXPECT_TRUE(fs::exists(dir / (dec ? "next.txt" : "next.txt.enc")));
        }
    }
}

TEST(PlaintextAccess, AnotherUsersLinkAnywhereOnAChosenPathIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    struct Case {
        const char* chosen;  // through "drop", a link to this user's private folder
        core::Mode mode;
        const char* output;  // what a run that follows the link writes in that folder
    };
    const Case cases[] = {
        {"drop", core::Mode::encrypt, "secret.enc"},
        {"drop/", core::Mode::encrypt, "secret.enc"},
        {"drop/.", core::Mode::encrypt, "secret.enc"},
        {"drop/sub/..", core::Mode::encrypt, "secret.enc"},
        {"drop/secret", core::Mode::encrypt, "secret.enc"},
        {"drop/sub/inner", core::Mode::encrypt, "sub/inner.enc"},
        {"drop/p.enc", core::Mode::decrypt, "p"},
        {"drop/./p.enc", core::Mode::decrypt, "p"},
        {"drop/sub/../p.enc", core::Mode::decrypt, "p"},
    };
    TempDir made;
    write_file(made / "p", "private text");
    Recorder maker;
    ASSERT_TRUE(encrypt_path(maker.context, made / "p"));
    for (const uid_t owner : {UNPRIVILEGED, ME}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.chosen) + (owner == ME ? ", this user's" : ", another's"));
            TempDir dir;
            fs::create_directories(dir / "private/sub");
            fs::permissions(dir / "private", fs::perms::owner_all);
            write_file(dir / "private/secret", "private text");
            write_file(dir / "private/sub/inner", "private text");
            fs::copy_file(made / "p.enc", dir / "private/p.enc");
            fs::create_directory_symlink(dir / "private", dir / "drop");
            ASSERT_EQ(::lchown((dir / "drop").c_str(), owner, owner), 0);
            const Snapshot before = snapshot(dir / "private");

            Recorder rec;
            const std::string chosen = dir / c.chosen;
            const auto done = rec.run({chosen}, c.mode);
            std::vector<std::pair<std::string, std::string>> nothing;
            for (const auto& note : done.outcome.empty_paths.kept) {
                nothing.emplace_back(note.path, note.reason);
            }
            if (owner == ME) {
                EXPECT_TRUE(nothing.empty());
                EXPECT_EQ(done.outcome.failed, 0u);
                const std::string output = dir / ("private/" + std::string(c.output));
                EXPECT_EQ(
                    c.mode == core::Mode::encrypt ? decrypted_bytes(output) : contents(output),
                    "private text");
            } else {
                EXPECT_EQ(done.message,
                          "No files to process. Check if folder contains valid files.");
                EXPECT_EQ(nothing, (std::vector<std::pair<std::string, std::string>>{
                                       {chosen, "drop is a link owned by another user"}}));
                EXPECT_EQ(snapshot(dir / "private"), before) << "the private folder was touched";
            }
        }
    }
}

/// True when `path` carries an access ACL (entries beyond its permission bits).
bool has_access_acl(const std::string& path) {
    return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

TEST(PlaintextAccess, OutputsTakeNoAccessFromTheFoldersDefaultAcl) {
    if (::access("/usr/bin/setfacl", X_OK) != 0) GTEST_SKIP() << "setfacl is not installed";
    UmaskGuard umask(022);
    TempDir dir;
    fs::create_directory(dir / "shared");
    const std::string command =
        "/usr/bin/setfacl -d -m u:nobody:rwx '" + (dir / "shared") + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "the file system here does not support ACLs";
    }
    // What any new file in the folder gets: the entry for nobody.
    write_file(dir / "shared/plain", "plain text");
    ASSERT_TRUE(has_access_acl(dir / "shared/plain")) << "the default ACL is not inherited";
    fs::permissions(dir / "shared/plain", fs::perms(0640));

    Recorder rec;
    ASSERT_TRUE(encrypt_path(rec.context, dir / "shared/plain"));
    EXPECT_FALSE(has_access_acl(dir / "shared/plain.enc"));
    fs::remove(dir / "shared/plain");
    ASSERT_TRUE(decrypt_path(rec.context, dir / "shared/plain.enc"));
    EXPECT_FALSE(has_access_acl(dir / "shared/plain"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "shared/plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(dir / "shared/plain"), "plain text");
}

}  // namespace
}  // namespace ostrivan::testing
