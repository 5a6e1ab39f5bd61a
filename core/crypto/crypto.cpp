#include "core/crypto/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "core/base/error.h"

namespace ostrivan::core {
namespace {

[[noreturn]] void fail(const char* fallback) {
    throw CoreError(ErrorKind::library, {}, openssl_error_text(fallback));
}

EVP_MAC* hmac_algorithm() {
    // Fetched once; the fetched algorithm is shared by every stream and thread.
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac == nullptr) fail("HMAC is not available");
    return mac;
}

}  // namespace

void random_bytes(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        int n = out.size() > INT_MAX ? INT_MAX : static_cast<int>(out.size());
        if (RAND_bytes(out.data(), n) != 1) fail("random source failed");
        out = out.subspan(static_cast<std::size_t>(n));
    }
}

Tag compute_hmac(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key) {
    HmacStream mac(key);
    mac.update(data);
    return mac.final();
}

bool tags_equal(const Tag& a, const Tag& b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::size_t padding_length(const std::uint8_t* block) {
    const std::uint8_t pad = block[BLOCK_SIZE - 1];
    if (pad < 1 || pad > BLOCK_SIZE) return 0;
    for (std::size_t i = BLOCK_SIZE - pad; i < BLOCK_SIZE; ++i) {
        if (block[i] != pad) return 0;
    }
    return pad;
}

std::string openssl_error_text(const char* fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : fallback;
}

void HmacStream::Free::operator()(EVP_MAC_CTX* ctx) const {
    EVP_MAC_CTX_free(ctx);
}

void CbcStream::Free::operator()(EVP_CIPHER_CTX* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

HmacStream::HmacStream(std::span<const std::uint8_t> key)
    : ctx_(EVP_MAC_CTX_new(hmac_algorithm())) {
    if (!ctx_) fail("cannot create HMAC context");
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(ctx_.get(), key.data(), key.size(), params) != 1) fail("HMAC init failed");
}

void HmacStream::update(std::span<const std::uint8_t> data) {
    if (!data.empty() && EVP_MAC_update(ctx_.get(), data.data(), data.size()) != 1) {
        fail("HMAC update failed");
    }
}

Tag HmacStream::final() {
    Tag tag{};
    std::size_t length = 0;
    if (EVP_MAC_final(ctx_.get(), tag.data(), &length, tag.size()) != 1 || length != TAG_SIZE) {
        fail("HMAC final failed");
    }
    return tag;
}

CbcStream::CbcStream(Direction direction, std::span<const std::uint8_t> key,
                     std::span<const std::uint8_t> iv)
    : ctx_(EVP_CIPHER_CTX_new()), encrypt_(direction == Direction::encrypt) {
    if (!ctx_) fail("cannot create cipher context");
    if (EVP_CipherInit_ex(ctx_.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                          encrypt_ ? 1 : 0) != 1) {
        fail("cipher init failed");
    }
    if (!encrypt_) EVP_CIPHER_CTX_set_padding(ctx_.get(), 0);
}

std::size_t CbcStream::update(std::span<const std::uint8_t> in, std::uint8_t* out) {
    int written = 0;
    if (!in.empty() &&
        EVP_CipherUpdate(ctx_.get(), out, &written, in.data(), static_cast<int>(in.size())) != 1) {
        fail("cipher update failed");
    }
    return static_cast<std::size_t>(written);
}

void CbcStream::restart(std::span<const std::uint8_t> iv) {
    if (EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, nullptr, iv.data(), encrypt_ ? 1 : 0) !=
        1) {
        fail("cipher init failed");
    }
    if (!encrypt_) EVP_CIPHER_CTX_set_padding(ctx_.get(), 0);
}

std::size_t CbcStream::final(std::uint8_t* out) {
    int written = 0;
    if (EVP_CipherFinal_ex(ctx_.get(), out, &written) != 1) fail("cipher final failed");
    return static_cast<std::size_t>(written);
}

}  // namespace ostrivan::core
