// The reference for decrypting a compressed container: zlib inflating the container's
// own gzip stream alone, from memory into a reused buffer, on one core. The stream is
// taken out of the container (decrypted and unpadded in memory) before the clock starts.
//
// Usage: inflate_speed CONTAINER PASSWORD [RUNS]
// Prints the median over RUNS (default 3) as "<MB/s of inflated output> <inflated bytes>".

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "core/format/container.h"

namespace {

using namespace ostrivan::core;

std::vector<std::uint8_t> read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The container's payload: its ciphertext decrypted and unpadded (the tag is not
/// checked; the bench makes its own containers).
std::vector<std::uint8_t> payload_of(const std::vector<std::uint8_t>& c, const std::string& pass) {
    const ContainerLayout layout =
        check_frame(c.size(), {c.data(), std::min<std::size_t>(8, c.size())});
    const std::uint8_t* salt = c.data() + layout.salt_offset();
    const std::uint8_t* iv = c.data() + layout.iv_offset();
    const SecureBytes key = derive_key(
        {reinterpret_cast<const std::uint8_t*>(pass.data()), pass.size()}, {salt, SALT_SIZE});
    const auto size = static_cast<std::size_t>(layout.ciphertext_size());
    std::vector<std::uint8_t> plain(size);
    CbcStream cipher(CbcStream::Direction::decrypt, key.span(), {iv, IV_SIZE});
    const std::uint8_t* ciphertext = c.data() + layout.ciphertext_offset();
    constexpr std::size_t PIECE = 1 << 20;
    for (std::size_t done = 0; done < size; done += PIECE) {
        const std::size_t n = std::min(PIECE, size - done);
        if (cipher.update({ciphertext + done, n}, plain.data() + done) != n) std::exit(1);
    }
    const std::size_t pad = padding_length(plain.data() + size - BLOCK_SIZE);
    if (pad == 0) std::exit(1);
    plain.resize(size - pad);
    return plain;
}

/// Inflates `gz` (one gzip member) once; returns the seconds taken and the bytes made.
std::pair<double, std::size_t> inflate_once(const std::vector<std::uint8_t>& gz) {
    std::vector<std::uint8_t> out(256 * 1024);
    z_stream z{};
    const auto start = std::chrono::steady_clock::now();
    if (inflateInit2(&z, 15 + 16) != Z_OK) std::exit(1);
    z.next_in = const_cast<Bytef*>(gz.data());
    z.avail_in = static_cast<uInt>(gz.size());
    std::size_t made = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        made += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) std::exit(1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), made};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CONTAINER PASSWORD [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const std::vector<std::uint8_t> gz = payload_of(read_all(argv[1]), argv[2]);
    std::vector<double> rates;
    std::size_t made = 0;
    for (int i = 0; i < runs; ++i) {
        const auto [seconds, bytes] = inflate_once(gz);
        rates.push_back(static_cast<double>(bytes) / seconds / 1e6);
        made = bytes;
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%.1f %zu\n", rates[rates.size() / 2], made);
    return 0;
}
