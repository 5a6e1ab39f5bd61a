#include "core/crypto/chunk_prints.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

#include "core/base/error.h"
#include "core/crypto/crypto.h"

namespace ostrivan::core {
namespace {

[[noreturn]] void fail(const char* fallback) {
    throw CoreError(ErrorKind::library, {}, openssl_error_text(fallback));
}

EVP_MAC* poly1305() {
    // Fetched once; the fetched algorithm is shared by every object and thread.
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
    if (mac == nullptr) fail("Poly1305 is not available");
    return mac;
}

}  // namespace

void ChunkPrints::FreeCipher::operator()(EVP_CIPHER_CTX* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

void ChunkPrints::FreeMac::operator()(EVP_MAC_CTX* ctx) const {
    EVP_MAC_CTX_free(ctx);
}

ChunkPrints::ChunkPrints(std::uint64_t chunks)
    : aes_(EVP_CIPHER_CTX_new()), mac_(EVP_MAC_CTX_new(poly1305())) {
    if (!aes_ || !mac_) fail("cannot create fingerprint context");
    std::uint8_t key[32];
    random_bytes(key);
    random_bytes(r_);
    const bool keyed =
        EVP_EncryptInit_ex(aes_.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!keyed) fail("fingerprint init failed");
    EVP_CIPHER_CTX_set_padding(aes_.get(), 0);
    prints_.reserve(static_cast<std::size_t>(chunks));
}

ChunkPrints::~ChunkPrints() {
    OPENSSL_cleanse(r_, sizeof r_);
}

ChunkPrints::Print ChunkPrints::compute(std::uint64_t index, std::span<const std::uint8_t> chunk) {
    // The one-time key of this chunk: r, then s = AES(index). The AES context cleanses
    // its key schedule when freed; the one-time key is cleansed here.
    std::uint8_t key[32] = {};
    std::copy(r_, r_ + 16, key);
    std::uint8_t nonce[16] = {};
    for (int i = 0; i < 8; ++i) nonce[15 - i] = static_cast<std::uint8_t>(index >> (8 * i));
    int written = 0;
    bool ok = EVP_EncryptUpdate(aes_.get(), key + 16, &written, nonce, 16) == 1 && written == 16 &&
              EVP_MAC_init(mac_.get(), key, sizeof key, nullptr) == 1;
    OPENSSL_cleanse(key, sizeof key);
    Print print{};
    std::size_t length = 0;
    ok = ok && (chunk.empty() || EVP_MAC_update(mac_.get(), chunk.data(), chunk.size()) == 1) &&
         EVP_MAC_final(mac_.get(), print.data(), &length, print.size()) == 1 && length == SIZE;
    if (!ok) fail("fingerprint failed");
    return print;
}

void ChunkPrints::record(std::uint64_t index, std::span<const std::uint8_t> chunk) {
    const auto at = static_cast<std::size_t>(index);
    if (at >= prints_.size()) prints_.resize(at + 1);
    prints_[at] = compute(index, chunk);
}

bool ChunkPrints::matches(std::uint64_t index, std::span<const std::uint8_t> chunk) {
    if (index >= prints_.size()) return false;
    const Print print = compute(index, chunk);
    return CRYPTO_memcmp(print.data(), prints_[static_cast<std::size_t>(index)].data(), SIZE) == 0;
}

}  // namespace ostrivan::core
