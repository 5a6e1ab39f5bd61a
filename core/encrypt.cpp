// Encryption of one file into a container, streamed in bounded chunks:
// read -> (gzip) -> AES-256-CBC -> HMAC -> temporary file -> rename.

#include <exception>
#include <vector>

#include "core/container.h"
#include "core/crypto.h"
#include "core/file_io.h"
#include "core/file_ops.h"
#include "core/gzip_stream.h"
#include "core/metadata.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = 1 << 20;

/// Encrypts and authenticates plaintext pieces and writes the ciphertext.
class CiphertextWriter {
  public:
    CiphertextWriter(std::span<const std::uint8_t> key, std::span<const std::uint8_t> salt,
                     std::span<const std::uint8_t> iv, AtomicOutput& out)
        : cipher_(CbcStream::Direction::encrypt, key, iv), mac_(key), out_(out) {
        mac_.update(salt);
        mac_.update(iv);
    }

    void update(std::span<const std::uint8_t> plain) {
        while (!plain.empty()) {
            auto piece = plain.first(std::min(plain.size(), CHUNK));
            emit(cipher_.update(piece, buffer_.data()));
            plain = plain.subspan(piece.size());
        }
    }

    /// Writes the padded last block and returns the tag.
    Tag finish() {
        emit(cipher_.final(buffer_.data()));
        return mac_.final();
    }

  private:
    void emit(std::size_t n) {
        std::span<const std::uint8_t> cipher(buffer_.data(), n);
        mac_.update(cipher);
        out_.write(cipher);
    }

    CbcStream cipher_;
    HmacStream mac_;
    AtomicOutput& out_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(CHUNK + BLOCK_SIZE);
};

/// Feeds the whole input through `consume`, reporting the fraction read.
void stream_input(const FileContext& context, Fd& in,
                  const std::function<void(std::span<const std::uint8_t>)>& consume) {
    const auto size = static_cast<std::uint64_t>(in.status().st_size);
    std::vector<std::uint8_t> buffer(CHUNK);
    std::uint64_t done = 0;
    while (std::size_t n = in.read_some(buffer)) {
        consume({buffer.data(), n});
        done += n;
        if (context.fraction && size > 0) {
            context.fraction(std::min(1.0, static_cast<double>(done) / size));
        }
    }
}

}  // namespace

bool encrypt_file(const FileContext& context, const std::string& path) {
    try {
        std::uint8_t salt[SALT_SIZE];
        std::uint8_t iv[IV_SIZE];
        random_bytes(salt);
        random_bytes(iv);
        const SecureBytes key = derive_key(context.password, salt);
        Fd in = Fd::open_regular_for_reading(path);

        const Metadata record{context.version, context.options.compress, local_timestamp(),
                              file_name(path)};
        const std::string header = encode_header(serialize_metadata(record));
        const std::string out_path = path + std::string(CONTAINER_SUFFIX);

        AtomicOutput out(parent_folder(out_path));
        out.write({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
        out.write(salt);
        out.write(iv);
        CiphertextWriter writer(key.span(), salt, iv, out);
        if (context.options.compress) {
            GzipCompressor gzip([&](std::span<const std::uint8_t> z) { writer.update(z); });
            stream_input(context, in, [&](std::span<const std::uint8_t> p) { gzip.update(p); });
            gzip.finish();
        } else {
            stream_input(context, in, [&](std::span<const std::uint8_t> p) { writer.update(p); });
        }
        const Tag tag = writer.finish();
        out.write(tag);
        const struct stat written = out.commit(out_path);

        if (context.options.shred_original) secure_delete_unless(context, path, written);
        return true;
    } catch (const std::exception& e) {
        context.report(0, "Error encrypting " + file_name(path) + ": " + e.what());
        return false;
    }
}

}  // namespace ostrivan::core
