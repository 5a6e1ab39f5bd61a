#include "core/crypto/self_test.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"

namespace ostrivan::core {
namespace {

std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return bytes;
}

std::span<const std::uint8_t> text(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool aes_cbc_agrees() {
    const auto key = from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const auto iv = from_hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = from_hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const auto cipher =
        from_hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
    std::vector<std::uint8_t> out(plain.size() + 2 * BLOCK_SIZE);
    CbcStream encrypt(CbcStream::Direction::encrypt, key, iv);
    std::size_t n = encrypt.update(plain, out.data());
    n += encrypt.final(out.data() + n);  // a whole block of padding follows
    if (n != plain.size() + BLOCK_SIZE || !std::equal(cipher.begin(), cipher.end(), out.begin())) {
        return false;
    }
    CbcStream decrypt(CbcStream::Direction::decrypt, key, iv);
    std::size_t m = decrypt.update(cipher, out.data());
    m += decrypt.final(out.data() + m);
    return m == plain.size() && std::equal(plain.begin(), plain.end(), out.begin());
}

bool hmac_agrees() {
    const Tag tag = compute_hmac(text("what do ya want for nothing?"), text("Jefe"));
    const auto expected =
        from_hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    return std::equal(expected.begin(), expected.end(), tag.begin());
}

bool pbkdf2_agrees() {
    // The key derivation's own code with the vectors' iteration counts: one iteration
    // (RFC 7914, section 11; its first block) and two, which runs the iteration loop.
    const auto one = from_hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    const auto two = from_hex("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    const SecureBytes key1 = pbkdf2_sha256(text("passwd"), text("salt"), 1);
    const SecureBytes key2 = pbkdf2_sha256(text("password"), text("salt"), 2);
    return std::equal(one.begin(), one.end(), key1.data()) &&
           std::equal(two.begin(), two.end(), key2.data());
}

}  // namespace

std::optional<std::string> run_self_test() {
    struct Check {
        const char* name;
        bool (*agrees)();
    };
    static constexpr Check checks[] = {{"AES-256-CBC", aes_cbc_agrees},
                                       {"HMAC-SHA256", hmac_agrees},
                                       {"PBKDF2-HMAC-SHA256", pbkdf2_agrees}};
    for (const auto& check : checks) {
        try {
            if (!check.agrees()) return std::string(check.name) + " gives wrong results";
        } catch (const std::exception& e) {
            return std::string(check.name) + " failed: " + e.what();
        }
    }
    return std::nullopt;
}

}  // namespace ostrivan::core
