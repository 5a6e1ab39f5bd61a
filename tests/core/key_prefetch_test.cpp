// Keys derived ahead of the batch loop: each file gets its own salt and the key of that
// salt, taken in list order; a container changed after its salt was read ahead still
// decrypts under the key of the salt it holds at its turn.

#include <sys/stat.h>

#include <set>

#include "container_support.h"
#include "core/batch/key_prefetch.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

using core::KeyPrefetch;

/// The files as the walk would list chosen files.
std::vector<core::FoundFile> listed(const std::vector<std::string>& paths) {
    std::vector<core::FoundFile> files;
    for (const auto& path : paths) {
        const std::string folder = core::parent_folder(path);
        files.push_back(
            {std::make_shared<const core::Fd>(core::Fd::open_folder(folder.empty() ? "." : folder)),
             std::make_shared<const std::vector<std::string>>(), core::file_name(path), path});
    }
    return files;
}

std::string text(const KeyPrefetch::Salt& salt) {
    return {reinterpret_cast<const char*>(salt.data()), salt.size()};
}

TEST(KeyPrefetch, EachFileTakesItsOwnSaltWithTheKeyOfThatSalt) {
    const std::string password = "correct horse";
    KeyPrefetch prefetch(bytes_of(password), core::Mode::encrypt,
                         listed({"a", "b", "a", "c", "d"}));
    std::set<std::string> salts;
    for (const char* path : {"a", "b", "a", "c", "d"}) {
        SCOPED_TRACE(path);
        auto taken = prefetch.take(path);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(salts.insert(text(taken->first)).second) << "a salt served twice";
        EXPECT_EQ(text_of(taken->second.span()), container_key(password, text(taken->first)));
    }
    EXPECT_FALSE(prefetch.take("a")) << "every entry was taken";
}

TEST(KeyPrefetch, FilesTakenOutOfOrderOrUnknownGetNothingStale) {
    const std::string password = "correct horse";
    KeyPrefetch prefetch(bytes_of(password), core::Mode::encrypt, listed({"a", "b", "c"}));
    auto c = prefetch.take("c");  // a and b were skipped: dropped
    ASSERT_TRUE(c);
    EXPECT_EQ(text_of(c->second.span()), container_key(password, text(c->first)));
    EXPECT_FALSE(prefetch.take("a"));
    EXPECT_FALSE(prefetch.take("b"));
    EXPECT_FALSE(prefetch.take("unknown"));
}

TEST(KeyPrefetch, WithFewerHelpersThanAskedOrNoneTheFilesStillGetTheirKeys) {
    const std::string password = "correct horse";
    for (int starts : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << starts << " helpers started");
        FailingThreadStarts failing(starts);
        KeyPrefetch prefetch(bytes_of(password), core::Mode::encrypt, listed({"a", "b", "c"}));
        for (const char* path : {"a", "b", "c"}) {
            auto taken = prefetch.take(path);
            // Without a helper nothing is prepared: the file derives its own key.
            ASSERT_EQ(taken.has_value(), starts > 0) << path;
            if (taken) {
                EXPECT_EQ(text_of(taken->second.span()),
                          container_key(password, text(taken->first)));
            }
        }
    }
}

TEST(KeyPrefetch, DecryptionReadsTheSaltAheadOfRegularContainersOnly) {
    TempDir dir;
    const Sealer& s = Sealer::get();
    write_file(dir / "good.enc", s.container(R"({"original_name": "x"})", "payload"));
    write_file(dir / "short.enc", "OSV1");
    ASSERT_EQ(::mkfifo((dir / "fifo.enc").c_str(), 0600), 0);  // must not block
    const std::string password = "correct horse";              // outlives the prefetch, as it must
    KeyPrefetch prefetch(
        bytes_of(password), core::Mode::decrypt,
        listed({dir / "fifo.enc", dir / "short.enc", dir / "good.enc", dir / "absent"}));
    EXPECT_FALSE(prefetch.take(dir / "fifo.enc"));
    EXPECT_FALSE(prefetch.take(dir / "short.enc"));
    auto good = prefetch.take(dir / "good.enc");
    ASSERT_TRUE(good);
    EXPECT_EQ(text(good->first), s.salt());
    EXPECT_EQ(text_of(good->second.span()), s.key());
    EXPECT_FALSE(prefetch.take(dir / "absent"));
}

TEST(KeyPrefetch, ContainerReplacedAfterItsSaltWasReadAheadDecryptsAsItNowIs) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) write_file(dir / name, std::string("old ") + name);
    RecordingContext maker;
    fs::create_directory(dir / "other");
    write_file(dir / "other/c", "new c");
    ASSERT_EQ(
        maker.run({dir / "a", dir / "b", dir / "c", dir / "other/c"}, core::Mode::encrypt).message,
        "Successfully processed 4/4 files");
    ASSERT_NE(split_container(read_file(dir / "c.enc")).salt,
              split_container(read_file(dir / "other/c.enc")).salt);

    RecordingContext rc;
    // By b's turn, the keys of the next files are being derived from their salts.
    rc.on_report = [&](const std::string& message) {
        if (message == "Processing b.enc...") fs::rename(dir / "other/c.enc", dir / "c.enc");
    };
    EXPECT_EQ(rc.run({dir / "a.enc", dir / "b.enc", dir / "c.enc"}, core::Mode::decrypt).message,
              "Successfully processed 3/3 files");
    EXPECT_EQ(read_file(dir / "a"), "old a");
    EXPECT_EQ(read_file(dir / "b"), "old b");
    EXPECT_EQ(read_file(dir / "c"), "new c");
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
