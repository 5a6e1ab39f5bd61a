#pragma once
// Keyed fingerprints of a stream's chunks, to tell whether a chunk read a second time is
// the one read the first time.

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ostrivan::core {

/// One fingerprint per chunk: Poly1305-AES (Poly1305 with its `r` and an AES-256 key
/// drawn at random for this object alone, and for chunk i the one-time `s` = AES(i)).
/// The keys never leave the object, so whoever changes a chunk between two reads cannot
/// make a changed chunk match but by chance, about 2^-87 for a chunk of 1 MiB. Memory is
/// 16 bytes a chunk.
class ChunkPrints {
  public:
    static constexpr std::size_t SIZE = 16;

    /// Fresh keys; room for `chunks` fingerprints. Throws CoreError when the random source
    /// or the library fails.
    explicit ChunkPrints(std::uint64_t chunks);
    ~ChunkPrints();
    ChunkPrints(const ChunkPrints&) = delete;
    ChunkPrints& operator=(const ChunkPrints&) = delete;

    /// Records the fingerprint of chunk `index`; chunks come in order from 0.
    void record(std::uint64_t index, std::span<const std::uint8_t> chunk);
    /// True when `chunk` has the fingerprint recorded for chunk `index`, compared in
    /// constant time; false for a chunk never recorded.
    [[nodiscard]] bool matches(std::uint64_t index, std::span<const std::uint8_t> chunk);

  private:
    using Print = std::array<std::uint8_t, SIZE>;
    [[nodiscard]] Print compute(std::uint64_t index, std::span<const std::uint8_t> chunk);

    struct FreeCipher {
        void operator()(EVP_CIPHER_CTX* ctx) const;
    };
    struct FreeMac {
        void operator()(EVP_MAC_CTX* ctx) const;
    };
    std::unique_ptr<EVP_CIPHER_CTX, FreeCipher> aes_;
    std::unique_ptr<EVP_MAC_CTX, FreeMac> mac_;
    std::uint8_t r_[16] = {};
    std::vector<Print> prints_;
};

}  // namespace ostrivan::core
