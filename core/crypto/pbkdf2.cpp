// PBKDF2-HMAC-SHA256 for one 32-byte block, the only length the container uses.
//
// OpenSSL's PBKDF2 duplicates its digest contexts for every iteration (an allocation,
// a copy and a wipe each time); with 100000 iterations that doubles the time of every
// key derivation, a cost paid once per file and in full before a wrong password can be
// told. Here the two HMAC pad states are computed once and an iteration is two copies
// of a plain state and two one-block digests, through the same SHA-256 code. Where the
// library was built without its plain digest interface, its own PBKDF2 is used.

// Before any of the library's headers: the plain digest interface is marked for removal
// in some later major version, and its warning would fail our builds.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/opensslconf.h>

#ifndef OPENSSL_NO_DEPRECATED_3_0
#include <openssl/sha.h>
#endif
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>

#include "core/base/error.h"
#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"

namespace ostrivan::core {
namespace {

#ifndef OPENSSL_NO_DEPRECATED_3_0

constexpr std::size_t SHA_BLOCK = 64;

/// Every intermediate value of one derivation; wiped however the derivation ends.
struct Work {
    SHA256_CTX inner{}, outer{}, ctx{};
    std::uint8_t pad[SHA_BLOCK] = {};
    std::uint8_t u[SHA256_DIGEST_LENGTH] = {};
    ~Work() { OPENSSL_cleanse(this, sizeof(*this)); }
};

void derive_block(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                  int iterations, std::uint8_t* out) {
    Work w;
    // The HMAC key block: the password, or its digest when longer than a block.
    if (password.size() > SHA_BLOCK) {
        SHA256(password.data(), password.size(), w.pad);
    } else if (!password.empty()) {
        std::memcpy(w.pad, password.data(), password.size());
    }
    for (auto& b : w.pad) b ^= 0x36;
    SHA256_Init(&w.inner);
    SHA256_Update(&w.inner, w.pad, SHA_BLOCK);
    for (auto& b : w.pad) b ^= 0x36 ^ 0x5c;
    SHA256_Init(&w.outer);
    SHA256_Update(&w.outer, w.pad, SHA_BLOCK);

    // U1 = HMAC(salt || INT(1)); U(i) = HMAC(U(i-1)); the block is the XOR of all.
    static constexpr std::uint8_t first_block[4] = {0, 0, 0, 1};
    w.ctx = w.inner;
    SHA256_Update(&w.ctx, salt.data(), salt.size());
    SHA256_Update(&w.ctx, first_block, sizeof first_block);
    for (int i = 1;; ++i) {
        SHA256_Final(w.u, &w.ctx);
        w.ctx = w.outer;
        SHA256_Update(&w.ctx, w.u, sizeof w.u);
        SHA256_Final(w.u, &w.ctx);
        if (i == 1) {
            std::memcpy(out, w.u, sizeof w.u);
        } else {
            for (std::size_t k = 0; k < sizeof w.u; ++k) out[k] ^= w.u[k];
        }
        if (i == iterations) break;
        w.ctx = w.inner;
        SHA256_Update(&w.ctx, w.u, sizeof w.u);
    }
}

#else

void derive_block(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                  int iterations, std::uint8_t* out) {
    // PKCS5_PBKDF2_HMAC treats a null password as empty only with length 0.
    static const char empty = 0;
    const char* pass = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
    if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), KEY_SIZE,
                          out) != 1) {
        throw CoreError(ErrorKind::library, {}, openssl_error_text("key derivation failed"));
    }
}

#endif

}  // namespace

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing builds only, never the program: a fixed key, so that fuzzed containers get
// past the expensive key derivation and, with a recomputed tag, past the tag check.
SecureBytes derive_key(std::span<const std::uint8_t>, std::span<const std::uint8_t>) {
    SecureBytes key(KEY_SIZE);
    for (std::size_t i = 0; i < KEY_SIZE; ++i) key.data()[i] = static_cast<std::uint8_t>(i);
    return key;
}
#else
SecureBytes derive_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt) {
    return pbkdf2_sha256(password, salt, PBKDF2_ITERATIONS);
}
#endif

SecureBytes pbkdf2_sha256(std::span<const std::uint8_t> password,
                          std::span<const std::uint8_t> salt, int iterations) {
    if (iterations < 1 || password.size() > INT_MAX || salt.size() > INT_MAX) {
        throw CoreError(ErrorKind::library, {}, "key derivation failed");
    }
    SecureBytes key(KEY_SIZE);
    derive_block(password, salt, iterations, key.data());
    return key;
}

}  // namespace ostrivan::core
