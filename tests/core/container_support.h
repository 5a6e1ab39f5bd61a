#pragma once
// Reading and crafting containers in tests. Cipher, tag and gzip work here goes through
// plain OpenSSL and zlib, so the tests check the core against the standard algorithms
// rather than against itself; only the key derivation (checked on its own) is shared.

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/pbkdf2.h"
#include "support.h"

namespace ostrivan::testing {

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string text_of(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

/// A container's fields, cut by its length field. The caller checks the size first.
struct ContainerParts {
    std::string magic, length, metadata, salt, iv, ciphertext, tag;
};

inline ContainerParts split_container(const std::string& c) {
    const std::uint32_t L = static_cast<std::uint8_t>(c[4]) << 24 |
                            static_cast<std::uint8_t>(c[5]) << 16 |
                            static_cast<std::uint8_t>(c[6]) << 8 | static_cast<std::uint8_t>(c[7]);
    return {c.substr(0, 4),         c.substr(4, 4),       c.substr(8, L),
            c.substr(8 + L, 16),    c.substr(24 + L, 16), c.substr(40 + L, c.size() - 72 - L),
            c.substr(c.size() - 32)};
}

/// Magic, big-endian length, metadata, salt, IV, ciphertext and tag joined.
inline std::string join_container(std::string_view metadata, std::string_view salt,
                                  std::string_view iv, std::string_view ciphertext,
                                  std::string_view tag) {
    std::string out = "OSV1" + be32(static_cast<std::uint32_t>(metadata.size()));
    return out.append(metadata).append(salt).append(iv).append(ciphertext).append(tag);
}

/// The same container with another metadata record (which the tag does not cover).
inline std::string with_metadata(const std::string& container, std::string_view metadata) {
    ContainerParts p = split_container(container);
    return join_container(metadata, p.salt, p.iv, p.ciphertext, p.tag);
}

inline std::string hmac_sha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    std::size_t n = 0;
    EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
              bytes_of(data).data(), data.size(), out, sizeof out, &n);
    return {reinterpret_cast<char*>(out), n};
}

/// AES-256-CBC through plain EVP; `padding` selects PKCS#7. Nothing on failure.
inline std::optional<std::string> aes_cbc(bool encrypt, std::string_view key, std::string_view iv,
                                          std::string_view data, bool padding = true) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size() + 32, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int n = 0, m = 0;
    bool ok =
        EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, bytes_of(key).data(),
                          bytes_of(iv).data(), encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, o, &n, bytes_of(data).data(), static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, o + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

/// The key the container's password and salt give.
inline std::string container_key(std::string_view password, std::string_view salt) {
    return text_of(core::derive_key(bytes_of(password), bytes_of(salt)).span());
}

/// Runs one zlib stream over `in`: a gzip member at level 9, or gzip decoding of one
/// member. Nothing when zlib reports an error, the member is incomplete or bytes follow it.
inline std::optional<std::string> zlib_gzip(bool compress, std::string_view in) {
    z_stream s{};
    if ((compress ? deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY)
                  : inflateInit2(&s, 31)) != Z_OK) {
        return std::nullopt;
    }
    s.next_in = const_cast<Bytef*>(bytes_of(in).data());
    s.avail_in = static_cast<uInt>(in.size());
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        char buffer[16384];
        s.next_out = reinterpret_cast<Bytef*>(buffer);
        s.avail_out = sizeof buffer;
        rc = compress ? deflate(&s, Z_FINISH) : inflate(&s, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - s.avail_out);
    }
    const bool whole = rc == Z_STREAM_END && s.avail_in == 0;
    compress ? deflateEnd(&s) : inflateEnd(&s);
    if (!whole) return std::nullopt;
    return out;
}

inline std::string gzip(std::string_view in) {
    return *zlib_gzip(true, in);
}

/// PKCS#7 padding to the 16-byte block.
inline std::string pkcs7(std::string_view payload) {
    const std::size_t pad = 16 - payload.size() % 16;
    return std::string(payload) + std::string(pad, static_cast<char>(pad));
}

/// Crafts containers with a valid tag under the test password "correct horse". One salt
/// and IV serve every crafted container, so the key is derived once per test program.
class Sealer {
  public:
    static const Sealer& get() {
        static const Sealer sealer;
        return sealer;
    }
    const std::string& key() const { return key_; }
    const std::string& salt() const { return salt_; }
    /// Encrypts whole blocks as they are (no padding added).
    std::string encrypt_blocks(std::string_view blocks) const {
        return *aes_cbc(true, key_, iv_, blocks, false);
    }
    /// A container whose tag fits `ciphertext`, whatever that is.
    std::string seal(std::string_view metadata, std::string_view ciphertext) const {
        std::string tag = hmac_sha256(key_, salt_ + iv_ + std::string(ciphertext));
        return join_container(metadata, salt_, iv_, ciphertext, tag);
    }
    /// A well-formed container of `payload` under `metadata`.
    std::string container(std::string_view metadata, std::string_view payload) const {
        return seal(metadata, encrypt_blocks(pkcs7(payload)));
    }

  private:
    Sealer()
        : salt_(pattern_bytes(16, 7)),
          iv_(pattern_bytes(16, 8)),
          key_(container_key("correct horse", salt_)) {}
    std::string salt_, iv_, key_;
};

}  // namespace ostrivan::testing
