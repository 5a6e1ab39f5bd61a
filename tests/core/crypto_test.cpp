// Known answers for the primitives, so a wrong parameter cannot go unnoticed.

#include <openssl/evp.h>

#include <string>

#include "core/crypto.h"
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
