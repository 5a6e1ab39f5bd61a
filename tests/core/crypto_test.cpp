// Known answers for the primitives, so a wrong parameter cannot go unnoticed.

#include <openssl/evp.h>

#include <string>

#include "core/base/error.h"
#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "support.h"

namespace ostrivan::core {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crypto, HmacSha256MatchesRfc4231Case2) {
    Tag tag = compute_hmac(as_bytes("what do ya want for nothing?"), as_bytes("Jefe"));
    EXPECT_EQ(hex(tag), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Crypto, StreamedHmacEqualsOneShot) {
    std::string data = testing::pattern_bytes(100000);
    HmacStream mac(as_bytes("key"));
    mac.update(as_bytes(data.substr(0, 33)));
    mac.update(as_bytes(data.substr(33)));
    EXPECT_EQ(mac.final(), compute_hmac(as_bytes(data), as_bytes("key")));
}

TEST(Crypto, DeriveKeyIsPbkdf2Sha256With100000Iterations) {
    std::string salt = "0123456789abcdef";
    SecureBytes key = derive_key(as_bytes("password"), as_bytes(salt));
    ASSERT_EQ(key.size(), KEY_SIZE);
    std::uint8_t expected[KEY_SIZE];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("password", 8, as_bytes(salt).data(), 16, 100000, EVP_sha256(),
                                KEY_SIZE, expected),
              1);
    EXPECT_EQ(hex(key.span()), hex(expected));
    // The empty password is a valid password.
    EXPECT_EQ(derive_key({}, as_bytes(salt)).size(), KEY_SIZE);
}

TEST(Crypto, Pbkdf2MatchesPublishedVectors) {
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* block;  // the first 32 bytes of the published output
    };
    const Case cases[] = {
        {"passwd", "salt", 1, "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
        {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " " + c.salt + " " + std::to_string(c.iterations));
        EXPECT_EQ(hex(pbkdf2_sha256(as_bytes(c.password), as_bytes(c.salt), c.iterations).span()),
                  c.block);
    }
}

// The HMAC key block changes form at 64 bytes of password (longer ones are hashed), and
// the first block's message spills into a second digest block at 52 bytes of salt.
TEST(Crypto, Pbkdf2AgreesWithTheLibraryAcrossKeyAndSaltLengths) {
    for (std::size_t password_size : {0u, 1u, 32u, 63u, 64u, 65u, 200u}) {
        for (std::size_t salt_size : {0u, 16u, 51u, 52u, 55u, 56u, 64u, 100u}) {
            for (int iterations : {1, 2, 3, 1000}) {
                const std::string password = testing::pattern_bytes(password_size);
                const std::string salt = testing::pattern_bytes(salt_size, 2);
                SCOPED_TRACE(std::to_string(password_size) + " " + std::to_string(salt_size) + " " +
                             std::to_string(iterations));
                std::uint8_t expected[KEY_SIZE];
                ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                            as_bytes(salt).data(), static_cast<int>(salt.size()),
                                            iterations, EVP_sha256(), KEY_SIZE, expected),
                          1);
                EXPECT_EQ(hex(pbkdf2_sha256(as_bytes(password), as_bytes(salt), iterations).span()),
                          hex(expected));
            }
        }
    }
}

TEST(Crypto, Pbkdf2RefusesNoIterations) {
    EXPECT_THROW((void)pbkdf2_sha256(as_bytes("password"), as_bytes("salt"), 0), CoreError);
}

TEST(Crypto, CbcEncryptionPadsAndDecryptsBack) {
    std::uint8_t key[KEY_SIZE] = {1};
    std::uint8_t iv[IV_SIZE] = {2};
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u}) {
        std::string plain = testing::pattern_bytes(size);
        std::vector<std::uint8_t> cipher(size + 2 * BLOCK_SIZE);
        CbcStream enc(CbcStream::Direction::encrypt, key, iv);
        std::size_t n = enc.update(as_bytes(plain), cipher.data());
        n += enc.final(cipher.data() + n);
        EXPECT_EQ(n, (size / BLOCK_SIZE + 1) * BLOCK_SIZE) << size;

        std::vector<std::uint8_t> back(n + BLOCK_SIZE);
        CbcStream dec(CbcStream::Direction::decrypt, key, iv);
        std::size_t m = dec.update({cipher.data(), n}, back.data());
        m += dec.final(back.data() + m);
        ASSERT_EQ(m, n);
        std::uint8_t pad = back[m - 1];
        EXPECT_EQ(pad, n - size);
        EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<long>(size)), plain);
    }
}

TEST(Crypto, TagsCompareWholly) {
    Tag a{}, b{};
    EXPECT_TRUE(tags_equal(a, b));
    b[31] = 1;
    EXPECT_FALSE(tags_equal(a, b));
}

}  // namespace
}  // namespace ostrivan::core
