// Keys derived ahead of the batch loop: each file gets its own salt and the key of that
// salt, taken in list order; a container changed after its salt was read ahead still
// decrypts under the key of the salt it holds at its turn, and nothing is read ahead
// that the file's turn would refuse to read.

#include <sys/stat.h>

#include <set>

#include "container_support.h"
#include "core/batch/key_prefetch.h"
#include "core_support.h"
#include "thread_launch_seam.h"

namespace ostrivan::testing {
namespace {

using core::KeyPrefetch;

/// The chosen files, listed as a run lists them.
core::FileList listed(const std::vector<std::string>& paths) {
    core::FileList files;
    for (const auto& path : paths) EXPECT_EQ(files.add(path, core::Mode::encrypt), "") << path;
    return files;
}

std::string text(const KeyPrefetch::Salt& salt) {
    return {reinterpret_cast<const char*>(salt.data()), salt.size()};
}

TEST(KeyPrefetch, EachFileTakesItsOwnSaltWithTheKeyOfThatSalt) {
    const std::string password = "correct horse";
    TempDir dir;
    for (const char* name : {"a", "b", "c", "d"}) write_file(dir / name, name);
    const core::FileList files = listed({dir / "a", dir / "b", dir / "a", dir / "c", dir / "d"});
    KeyPrefetch prefetch(bytes_of(password), core::Mode::encrypt, files);
    std::set<std::string> salts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        auto taken = prefetch.take(i);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(salts.insert(text(taken->first)).second) << "a salt served twice";
        EXPECT_EQ(text_of(taken->second.span()), container_key(password, text(taken->first)));
    }
    EXPECT_FALSE(prefetch.take(0)) << "every entry was taken";
    EXPECT_FALSE(prefetch.take(4)) << "every entry was taken";
}

TEST(KeyPrefetch, FilesTakenOutOfOrderOrUnknownGetNothingStale) {
    const std::string password = "correct horse";
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) write_file(dir / name, name);
    const core::FileList files = listed({dir / "a", dir / "b", dir / "c"});
    KeyPrefetch prefetch(bytes_of(password), core::Mode::encrypt, files);
    auto c = prefetch.take(2);  // a and b were skipped: dropped
    ASSERT_TRUE(c);
    EXPECT_EQ(text_of(c->second.span()), container_key(password, text(c->first)));
    EXPECT_FALSE(prefetch.take(0));
    EXPECT_FALSE(prefetch.take(1));
    EXPECT_FALSE(prefetch.take(3)) << "no such file in the list";
}

TEST(KeyPrefetch, WithFewerHelpersThanAskedOrNoneTheFilesStillGetTheirKeys) {
    const std::string password = "correct horse";
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) write_file(dir / name, name);
    const core::FileList files = listed({dir / "a", dir / "b", dir / "c"});
    for (int starts : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << starts << " helpers started");
        FailingThreadStarts failing(starts);
        KeyPrefetch prefetch(bytes_of(password), core::Mode::encrypt, files);
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto taken = prefetch.take(i);
            // Without a helper nothing is prepared: the file derives its own key.
            ASSERT_EQ(taken.has_value(), starts > 0) << i;
            if (taken) {
                EXPECT_EQ(text_of(taken->second.span()),
                          container_key(password, text(taken->first)));
            }
        }
    }
}

TEST(KeyPrefetch, DecryptionReadsTheSaltAheadOnlyOfTheContainersItsTurnWouldRead) {
    TempDir dir;
    const Sealer& s = Sealer::get();
    write_file(dir / "good.enc", s.container(R"({"original_name": "x"})", "payload"));
    write_file(dir / "short.enc", "OSV1");
    for (const char* name : {"fifo.enc", "absent", "relinked.enc", "renamed.enc"}) {
        write_file(dir / name, "listed, then changed");
    }
    fs::create_symlink(dir / "good.enc", dir / "link.enc");
    const core::FileList files =
        listed({dir / "fifo.enc", dir / "short.enc", dir / "good.enc", dir / "absent",
                dir / "relinked.enc", dir / "renamed.enc", dir / "link.enc"});
    fs::remove(dir / "fifo.enc");
    ASSERT_EQ(::mkfifo((dir / "fifo.enc").c_str(), 0600), 0);  // must not block
    fs::remove(dir / "absent");
    // A good container in their place, but not the file listed: their turn refuses them.
    fs::remove(dir / "relinked.enc");
    fs::create_symlink(dir / "good.enc", dir / "relinked.enc");
    // Made while the listed file still exists, so that it cannot reuse its inode.
    fs::copy_file(dir / "good.enc", dir / "copy.tmp");
    fs::rename(dir / "copy.tmp", dir / "renamed.enc");
    const std::string password = "correct horse";  // outlives the prefetch, as it must
    KeyPrefetch prefetch(bytes_of(password), core::Mode::decrypt, files);
    EXPECT_FALSE(prefetch.take(0)) << "fifo.enc";
    EXPECT_FALSE(prefetch.take(1)) << "short.enc";
    auto good = prefetch.take(2);
    ASSERT_TRUE(good);
    EXPECT_EQ(text(good->first), s.salt());
    EXPECT_EQ(text_of(good->second.span()), s.key());
    EXPECT_FALSE(prefetch.take(3)) << "absent";
    EXPECT_FALSE(prefetch.take(4)) << "relinked.enc: a link where a file was listed";
    EXPECT_FALSE(prefetch.take(5)) << "renamed.enc: another file under the name";
    auto linked = prefetch.take(6);
    ASSERT_TRUE(linked) << "link.enc: this user's link, listed as one, is read through";
    EXPECT_EQ(text(linked->first), s.salt());
}

TEST(KeyPrefetch, ContainerChangedAfterItsSaltWasReadAheadIsTakenAsItIsAtItsTurn) {
    for (const bool in_place : {true, false}) {
        SCOPED_TRACE(in_place ? "rewritten in place" : "another container renamed over it");
        TempDir dir;
        for (const char* name : {"a", "b", "c"}) write_file(dir / name, std::string("old ") + name);
        RecordingContext maker;
        fs::create_directory(dir / "other");
        write_file(dir / "other/c", "new c");
        ASSERT_EQ(maker.run({dir / "a", dir / "b", dir / "c", dir / "other/c"}, core::Mode::encrypt)
                      .message,
                  "Successfully processed 4/4 files");
        ASSERT_NE(split_container(read_file(dir / "c.enc")).salt,
                  split_container(read_file(dir / "other/c.enc")).salt);

        RecordingContext rc;
        // By b's turn, the keys of the next files are being derived from their salts.
        rc.on_report = [&](const std::string& message) {
            if (message != "Processing b.enc...") return;
            if (in_place) {
                write_file(dir / "c.enc", read_file(dir / "other/c.enc"));  // same inode
            } else {
                fs::rename(dir / "other/c.enc", dir / "c.enc");
            }
        };
        const auto done =
            rc.run({dir / "a.enc", dir / "b.enc", dir / "c.enc"}, core::Mode::decrypt);
        EXPECT_EQ(read_file(dir / "a"), "old a");
        EXPECT_EQ(read_file(dir / "b"), "old b");
        if (in_place) {
            // Decrypted under the key of the salt it now holds, not the one read ahead.
            EXPECT_EQ(done.message, "Successfully processed 3/3 files");
            EXPECT_EQ(read_file(dir / "c"), "new c");
        } else {
            EXPECT_EQ(done.message, "Processed 2/3 files successfully, 1 failed");
            EXPECT_EQ(rc.reports.at(3).second, "Error decrypting c.enc: c.enc was replaced");
            EXPECT_EQ(read_file(dir / "c"), "old c") << "the plaintext left from before";
        }
    }
}

TEST(KeyPrefetch, EveryContainerOfABatchHasItsOwnSaltAndDecryptsIndependently) {
    TempDir dir;
    const std::vector<std::string> names = {"f0", "f1", "f2", "f3", "f4", "f5"};
    std::vector<std::string> inputs;
    for (const auto& name : names) {
        inputs.push_back(dir / name);
        write_file(inputs.back(), "content of " + name);
    }
    inputs.push_back(inputs[0]);  // chosen twice: encrypted twice, under two salts
    RecordingContext rc;
    std::set<std::string> salts;
    rc.on_report = [&](const std::string& message) {
        if (message == "Processing f0..." && fs::exists(inputs[0] + ".enc")) {
            salts.insert(split_container(read_file(inputs[0] + ".enc")).salt);
        }
    };
    ASSERT_EQ(rc.run(inputs, core::Mode::encrypt).message, "Successfully processed 7/7 files");
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const ContainerParts p = split_container(read_file(inputs[i] + ".enc"));
        salts.insert(p.salt);
        const std::string key = container_key("correct horse", p.salt);
        EXPECT_EQ(hmac_sha256(key, p.salt + p.iv + p.ciphertext), p.tag);
        EXPECT_EQ(aes_cbc(false, key, p.iv, p.ciphertext), "content of " + names[i]);
    }
    EXPECT_EQ(salts.size(), 7u) << "a salt was used for two containers";
}

}  // namespace
}  // namespace ostrivan::testing
