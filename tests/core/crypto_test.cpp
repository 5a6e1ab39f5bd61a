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

std::string from_hex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
    struct Case {
        std::string key;
        std::string data;
        const char* tag;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(compute_hmac(as_bytes(c.data), as_bytes(c.key))), c.tag) << c.data;
    }
}

TEST(Crypto, DeriveKeyMatchesAnIndependentToolOnUtf8Passwords) {
    struct Case {
        std::string password;  // UTF-8
        const char* salt;
        const char* key;  // PBKDF2-HMAC-SHA256, 100000 iterations, from an independent tool
    };
    const Case cases[] = {
        {"password", "000102030405060708090a0b0c0d0e0f",
         "a29fea0fed85c5b8610c2e5697ea41b5587139e58a388e0c7b7ced30d4e6d8df"},
        {"p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac", "6f7374726976616e2d73616c742d3136",
         "1785a1861474f9600c14f113db0e0e8fe85450d50af2c98455d5f3390b38f3ff"},
        {"", "ffffffffffffffffffffffffffffffff",
         "4598454fb3f6a6d63bf65ced21a6d9ecdf286b58c7999805aa11b8ea7e4141bd"},
        {"\xf0\x9f\x94\x91key", "101112131415161718191a1b1c1d1e1f",
         "f7d20933d61651544e08fdc1773711942f004b42b657bf8212519207aabef788"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(hex(derive_key(as_bytes(c.password), as_bytes(from_hex(c.salt))).span()), c.key);
    }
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
