// A plaintext is never more readable than its container was: a link that another user
// planted in a walked folder is not followed, and an output gets no access entries from
// a default ACL of its folder.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/process_support.h"
#include "fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

constexpr uid_t SOMEONE_ELSE = 4321;

struct LinkCase {
    const char* label;
    uid_t link_owner;
    uid_t folder_owner;
    bool chosen;  // the link itself chosen, rather than met in a chosen folder
    bool followed;
};

TEST(PlaintextAccess, LinkInAWalkedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const LinkCase cases[] = {
        {"this user's link", 0, 0, false, true},
        {"the folder owner's link", NOBODY, NOBODY, false, true},
        {"another user's link in this user's folder", NOBODY, 0, false, false},
        {"another user's link in a third user's folder", SOMEONE_ELSE, NOBODY, false, false},
        {"another user's link chosen by name", NOBODY, 0, true, true},
    };
    for (const core::Mode mode : {core::Mode::encrypt, core::Mode::decrypt}) {
        const bool dec = mode == core::Mode::decrypt;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (dec ? ", decrypting" : ", encrypting"));
            TempDir dir;
            fs::create_directories(dir / "private");
            fs::create_directories(dir / "shared");
            write_file(dir / "private/secret", "private text");
            if (dec) {
                Recorder maker;
                ASSERT_TRUE(core::encrypt_file(maker.context, dir / "private/secret"));
                fs::remove(dir / "private/secret");
            }
            const std::string target = dir / (dec ? "private/secret.enc" : "private/secret");
            const std::string link_name = dec ? "planted.enc" : "planted";
            const std::string link = dir / ("shared/" + link_name);
            fs::create_symlink(target, link);
            ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
            ASSERT_EQ(::chown((dir / "shared").c_str(), c.folder_owner, c.folder_owner), 0);

            Recorder rec;
            const BatchResult done = rec.run({c.chosen ? link : dir / "shared"}, mode);
            const std::string output = dec ? "secret" : "planted.enc";
            if (c.followed) {
                EXPECT_EQ(done.message, "Successfully processed 1/1 files");
                EXPECT_TRUE(fs::exists(dir / ("shared/" + output)));
            } else {
                EXPECT_EQ(done.message, "Processed 0/1 files successfully, 1 failed");
                EXPECT_EQ(rec.reports[1],
                          (Report{0, std::string(dec ? "Error decrypting " : "Error encrypting ") +
                                         link_name + ": " + link_name +
                                         " is a link owned by another user"}));
                EXPECT_EQ(list_names(dir / "shared"), std::vector<std::string>{link_name});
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
    ASSERT_TRUE(core::encrypt_file(rec.context, dir / "shared/plain"));
    EXPECT_FALSE(has_access_acl(dir / "shared/plain.enc"));
    fs::remove(dir / "shared/plain");
    ASSERT_TRUE(core::decrypt_file(rec.context, dir / "shared/plain.enc"));
    EXPECT_FALSE(has_access_acl(dir / "shared/plain"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "shared/plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(dir / "shared/plain"), "plain text");
}

}  // namespace
}  // namespace ostrivan::testing
