// The job's one-file operations through the job itself: key derivation and tags
// against known values, encryption and decryption with the job's own password (given
// as text or as bytes), their reports, and secure deletion.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "job/job_support.h"

namespace ostrivan::testing {
namespace {

std::vector<std::uint8_t> from_hex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

template <typename Bytes>
std::string to_hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) hex += {digits[b >> 4], digits[b & 0xF]};
    return hex;
}

std::vector<std::uint8_t> text_bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

struct KeyCase {
    QString password;
    const char* salt;
    const char* key;  // PBKDF2-HMAC-SHA256, 100000 iterations, from an independent tool
};

TEST(CryptoWorkerOperations, DeriveKeyIsPbkdf2OverTheUtf8OfThePassword) {
    const std::vector<KeyCase> cases = {
        {"password", "000102030405060708090a0b0c0d0e0f",
         "a29fea0fed85c5b8610c2e5697ea41b5587139e58a388e0c7b7ced30d4e6d8df"},
        {QString::fromUtf8("p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac"),
         "6f7374726976616e2d73616c742d3136",
         "1785a1861474f9600c14f113db0e0e8fe85450d50af2c98455d5f3390b38f3ff"},
        {"", "ffffffffffffffffffffffffffffffff",
         "4598454fb3f6a6d63bf65ced21a6d9ecdf286b58c7999805aa11b8ea7e4141bd"},
        {QString::fromUtf8("\xf0\x9f\x94\x91key"), "101112131415161718191a1b1c1d1e1f",
         "f7d20933d61651544e08fdc1773711942f004b42b657bf8212519207aabef788"},
    };
    CryptoWorker worker({}, "unused", JobMode::encrypt, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(to_hex(worker.derive_key(c.password, from_hex(c.salt)).span()), c.key);
    }
}

struct HmacCase {
    std::vector<std::uint8_t> key;
    std::string data;
    const char* tag;
};

TEST(CryptoWorkerOperations, ComputeHmacMatchesRfc4231) {
    const std::vector<HmacCase> cases = {
        {std::vector<std::uint8_t>(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {text_bytes("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<std::uint8_t>(131, 0xaa),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    CryptoWorker worker({}, "unused", JobMode::encrypt, {});
    for (const auto& c : cases) {
        EXPECT_EQ(to_hex(worker.compute_hmac(text_bytes(c.data), c.key)), c.tag) << c.data;
    }
}

const char AUTH_FAILED[] =
    "Authentication failed - incorrect password or file has been tampered with";

/// A job whose password is given as text, or as its UTF-8 bytes.
std::unique_ptr<CryptoWorker> job_with(const std::string& utf8, bool as_text, JobOptions options,
                                       JobMode mode = JobMode::encrypt) {
    if (as_text) {
        return std::make_unique<CryptoWorker>(QStringList{}, QString::fromStdString(utf8), mode,
                                              options);
    }
    return std::make_unique<CryptoWorker>(QStringList{}, core::SecureBytes(utf8), mode, options);
}

TEST(CryptoWorkerOperations, EncryptAndDecryptFileUseTheJobsPasswordAndOptions) {
    const std::string password = "s\xc3\xa9same \xf0\x9f\x94\x91";
    const std::string data = std::string(5000, 'a') + pattern_bytes(3000);
    for (const bool text_encrypts : {true, false}) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(std::string(text_encrypts ? "text" : "bytes") + " encrypts" +
                         (compress ? ", compressed" : ""));
            TempDir dir;
            write_file(dir / "f.bin", data);
            auto encryptor = job_with(password, text_encrypts, {compress, true});
            ReportLog encrypting(*encryptor);
            EXPECT_TRUE(encryptor->encrypt_file(qpath(dir / "f.bin")));
            EXPECT_TRUE(encrypting.reports.empty());
            // shred_original: the input went once its container was written.
            EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"f.bin.enc"});
            EXPECT_EQ(
                read_file(dir / "f.bin.enc").find("\"compressed\": true") != std::string::npos,
                compress);

            // The other form of the same password opens it; another password does not.
            auto wrong = job_with(password + " ", !text_encrypts, {}, JobMode::decrypt);
            ReportLog refusing(*wrong);
            EXPECT_FALSE(wrong->decrypt_file(qpath(dir / "f.bin.enc")));
            EXPECT_EQ(refusing.reports,
                      std::vector<Report>{
                          progress(0, std::string("Error decrypting f.bin.enc: ") + AUTH_FAILED)});
            EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"f.bin.enc"});

            auto decryptor = job_with(password, !text_encrypts, {}, JobMode::decrypt);
            EXPECT_TRUE(decryptor->decrypt_file(qpath(dir / "f.bin.enc")));
            EXPECT_EQ(read_file(dir / "f.bin"), data);
        }
    }
}

TEST(CryptoWorkerOperations, EncryptFileReportsWhatWentWrong) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    CryptoWorker worker({}, "pw", JobMode::encrypt, {});
    ReportLog log(worker);
    EXPECT_FALSE(worker.encrypt_file(qpath(dir / "absent")));
    EXPECT_FALSE(worker.encrypt_file(qpath(dir / "folder")));
    ASSERT_EQ(log.reports.size(), 2u);
    EXPECT_EQ(log.reports[0], progress(0, "Error encrypting absent: No such file or directory"));
    EXPECT_TRUE(log.reports[1].message.startsWith("Error encrypting folder: "))
        << log.reports[1].message.toStdString();
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"folder"});
}

TEST(CryptoWorkerOperations, SecureDeleteOverwritesThenRemoves) {
    TempDir dir;
    const std::string original = pattern_bytes(300000);
    write_file(dir / "secret", original);
    // A descriptor kept open sees the file's bytes after its name is gone.
    const int held = ::open((dir / "secret").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    CryptoWorker worker({}, "pw", JobMode::encrypt, {});
    ReportLog log(worker);
    worker.secure_delete(qpath(dir / "secret"));

    EXPECT_TRUE(log.reports.empty());
    EXPECT_FALSE(fs::exists(dir / "secret"));
    std::string after(original.size() + 1, '\0');
    const ssize_t n = ::pread(held, after.data(), after.size(), 0);
    ::close(held);
    ASSERT_EQ(n, static_cast<ssize_t>(original.size()));
    after.resize(original.size());
    EXPECT_NE(after, original);
    // Random bytes, not zeros: no run of 64 equal bytes anywhere in the first 64 KiB.
    EXPECT_EQ(after.substr(0, 65536).find(std::string(64, after[0])), std::string::npos);
}

TEST(CryptoWorkerOperations, SecureDeleteWarnsAndKeepsWhatItMayNotDelete) {
    TempDir dir;
    write_file(dir / "target", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    CryptoWorker worker({}, "pw", JobMode::encrypt, {});
    ReportLog log(worker);
    worker.secure_delete(qpath(dir / "link"));
    worker.secure_delete(qpath(dir / "absent"));
    EXPECT_EQ(log.reports,
              (std::vector<Report>{progress(0, "Warning: Could not securely delete link"),
                                   progress(0, "Warning: Could not securely delete absent")}));
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"link", "target"}));
    EXPECT_EQ(read_file(dir / "target"), "kept");
}

}  // namespace
}  // namespace ostrivan::testing
