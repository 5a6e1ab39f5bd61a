// Encryption of one file into a container, streamed in bounded chunks on two threads:
// this thread reads, compresses (on worker threads), encrypts and writes; the
// pipeline's thread computes the tag, so that the serial AES-CBC and the serial HMAC
// each get a core. The HMAC is the slower of the two, so its thread does nothing else.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#include "core/constants.h"
#include "core/container.h"
#include "core/crypto.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/file_ops.h"
#include "core/metadata.h"
#include "core/parallel_gzip.h"
#include "core/pipeline.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = IO_CHUNK;
constexpr std::size_t PIPELINE_DEPTH = 4;

/// The buffer size for a file: whole chunks, but no more than a small file needs, so
/// that many small files do not each pay for megabytes of fresh buffers.
std::size_t chunk_size(std::uint64_t file_size) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(file_size + 1, 4096, CHUNK));
}

/// Encrypts plaintext pieces into pipeline chunks and writes them to `out`; the
/// pipeline MACs them meanwhile.
class CiphertextStage {
  public:
    /// `piece` is the most plaintext one pipeline chunk takes (its capacity less a block).
    CiphertextStage(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                    ChunkPipeline& pipeline, std::size_t piece, AtomicOutput& out)
        : cipher_(CbcStream::Direction::encrypt, key, iv),
          pipeline_(pipeline),
          piece_(piece),
          out_(out) {}

    void update(std::span<const std::uint8_t> plain) {
        while (!plain.empty()) {
            auto piece = plain.first(std::min(plain.size(), piece_));
            Chunk& chunk = pipeline_.acquire();
            chunk.size = cipher_.update(piece, chunk.data.data());
            submit_and_write(chunk);
            plain = plain.subspan(piece.size());
        }
    }

    /// Queues the padded last block and waits until everything is written.
    void finish() {
        Chunk& chunk = pipeline_.acquire();
        chunk.size = cipher_.final(chunk.data.data());
        submit_and_write(chunk);
        pipeline_.finish();
    }

  private:
    /// The MAC thread and this one only read a submitted chunk, and this thread cannot
    /// get it back to overwrite before `acquire`, so the write overlaps the MAC.
    void submit_and_write(Chunk& chunk) {
        const std::span<const std::uint8_t> cipher(chunk.data.data(), chunk.size);
        pipeline_.submit(chunk);
        out_.write(cipher);
    }

    CbcStream cipher_;
    ChunkPipeline& pipeline_;
    std::size_t piece_;
    AtomicOutput& out_;
};

/// Feeds the whole input through `consume`, reporting the fraction read.
void stream_input(const FileContext& context, Fd& in, std::uint64_t size,
                  const std::function<void(std::span<const std::uint8_t>)>& consume) {
    std::vector<std::uint8_t> buffer(chunk_size(size));
    std::uint64_t done = 0;
    while (std::size_t n = in.read_some(buffer)) {
        context.check_cancelled();
        consume({buffer.data(), n});
        done += n;
        if (context.fraction && size > 0) {
            context.fraction(std::min(1.0, static_cast<double>(done) / static_cast<double>(size)));
        }
    }
}

/// Writes salt, IV, ciphertext and tag after the header.
void write_payload(const FileContext& context, Fd& in, std::span<const std::uint8_t> key,
                   std::span<const std::uint8_t> salt, std::span<const std::uint8_t> iv,
                   AtomicOutput& out) {
    out.write(salt);
    out.write(iv);
    HmacStream mac(key);
    mac.update(salt);
    mac.update(iv);
    const auto size = static_cast<std::uint64_t>(in.status().st_size);
    const std::size_t chunk = chunk_size(size);
    {
        ChunkPipeline pipeline(PIPELINE_DEPTH, chunk + BLOCK_SIZE, [&](const Chunk& filled) {
            mac.update({filled.data.data(), filled.size});
        });
        CiphertextStage stage(key, iv, pipeline, chunk, out);
        if (context.options.compress) {
            ParallelGzipCompressor gzip([&](std::span<const std::uint8_t> z) { stage.update(z); });
            stream_input(context, in, size,
                         [&](std::span<const std::uint8_t> p) { gzip.update(p); });
            gzip.finish();
        } else {
            stream_input(context, in, size,
                         [&](std::span<const std::uint8_t> p) { stage.update(p); });
        }
        stage.finish();
    }
    out.write(mac.final());
}

/// Fails as creating the output would, but before any work is done: a name of 252 to
/// 255 bytes is legal, yet with the suffix too long for the folder's file system, and
/// the temporary file would otherwise be filled only to fail at the final rename.
void check_name_fits(const Fd& folder, const std::string& name) {
    const long limit = ::fpathconf(folder.get(), _PC_NAME_MAX);
    if (limit > 0 && name.size() > static_cast<std::size_t>(limit)) {
        throw CoreError(errno_text(ENAMETOOLONG));
    }
}

}  // namespace

bool encrypt_file(const FileContext& context, const FileLocation& file) {
    try {
        std::uint8_t salt[SALT_SIZE];
        std::uint8_t iv[IV_SIZE];
        random_bytes(salt);
        random_bytes(iv);
        const SecureBytes key = derive_key(context.password, salt);
        Fd in = file.open_for_reading();
        const struct stat opened = in.status();

        const Metadata record{VERSION, context.options.compress, local_timestamp(), file.name};
        const std::string header = encode_header(serialize_metadata(record));
        const std::string out_name = file.name + std::string(CONTAINER_SUFFIX);

        check_name_fits(*file.folder, out_name);
        AtomicOutput out(file.folder);
        out.write({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
        write_payload(context, in, key.span(), salt, iv, out);
        context.check_cancelled();
        const struct stat written = out.commit(out_name, opened.st_mode);
        if (context.outputs) context.outputs->add(written);

        if (context.options.shred_original) secure_delete_input(context, file, opened, written);
        return true;
    } catch (const std::exception& e) {
        context.report(0, "Error encrypting " + file.name + ": " + e.what());
        return false;
    }
}

}  // namespace ostrivan::core
