// Decryption of one container. The frame and metadata are checked first, then the
// tag is verified over the whole file (first read). Only then is the ciphertext read a
// second time, decrypted, unpadded and decompressed into a temporary file while the
// tag is computed again; the file is renamed into place only when every check passed.

#include <exception>
#include <optional>
#include <vector>

#include "core/container.h"
#include "core/crypto.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/file_ops.h"
#include "core/gzip_stream.h"
#include "core/metadata.h"
#include "core/pipeline.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = IO_CHUNK;  // a multiple of the block size
constexpr std::size_t PIPELINE_DEPTH = 4;
const char* const AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";

/// The parts of a container read before the tag check.
struct Opened {
    Fd fd;
    struct stat opened {};  // as it was before anything was read
    ContainerLayout layout;
    nlohmann::json metadata;
    std::uint8_t salt[SALT_SIZE];
    std::uint8_t iv[IV_SIZE];
    Tag stored_tag;
    std::size_t chunk = CHUNK;  // whole blocks; less for a small container
};

Opened open_container(const FileLocation& file) {
    Opened c;
    c.fd = file.open_for_reading();
    c.opened = c.fd.status();
    const auto size = static_cast<std::uint64_t>(c.opened.st_size);
    std::uint8_t header[HEADER_SIZE] = {};
    const bool have_header = size >= HEADER_SIZE && c.fd.read_exact_at(header, 0);
    c.layout = check_frame(size, std::span(header, have_header ? HEADER_SIZE : 0));

    std::string metadata(c.layout.metadata_length, '\0');
    auto* raw = reinterpret_cast<std::uint8_t*>(metadata.data());
    if (!c.fd.read_exact_at({raw, metadata.size()}, c.layout.metadata_offset()) ||
        !c.fd.read_exact_at(c.salt, c.layout.salt_offset()) ||
        !c.fd.read_exact_at(c.iv, c.layout.iv_offset()) ||
        !c.fd.read_exact_at(c.stored_tag, c.layout.tag_offset())) {
        throw CoreError("File corrupted - incomplete data");
    }
    c.metadata = parse_metadata(metadata);
    if (c.layout.ciphertext_size() == 0) throw CoreError("No encrypted data found");
    // Small containers need no megabyte buffers.
    c.chunk = static_cast<std::size_t>(std::min<std::uint64_t>(
        CHUNK, (c.layout.ciphertext_size() + BLOCK_SIZE) / BLOCK_SIZE * BLOCK_SIZE));
    return c;
}

/// Reads the ciphertext into pipeline chunks and hands each to `consume` (on this
/// thread) and then to the pipeline's thread; false when the file ended early (it
/// changed since it was opened).
template <typename Consume>
bool read_ciphertext(const FileContext& context, Opened& c, ChunkPipeline& pipeline,
                     Consume&& consume) {
    const std::uint64_t start = c.layout.ciphertext_offset();
    const std::uint64_t size = c.layout.ciphertext_size();
    for (std::uint64_t done = 0; done < size;) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(c.chunk, size - done));
        context.check_cancelled();
        Chunk& chunk = pipeline.acquire();
        if (!c.fd.read_exact_at({chunk.data.data(), n}, start + done)) return false;
        chunk.size = n;
        done += n;
        consume(std::span<const std::uint8_t>(chunk.data.data(), n), done);
        pipeline.submit(chunk);
    }
    pipeline.finish();
    return true;
}

/// A pipeline whose thread feeds every chunk to `mac`.
ChunkPipeline mac_pipeline(HmacStream& mac, std::size_t chunk) {
    return ChunkPipeline(PIPELINE_DEPTH, chunk, [&mac](const Chunk& filled) {
        mac.update({filled.data.data(), filled.size});
    });
}

void report_fraction(const FileContext& context, double fraction) {
    if (context.fraction) context.fraction(fraction);
}

/// Verifies the stored tag over salt, IV and ciphertext (the first read).
void verify_tag(const FileContext& context, Opened& c, std::span<const std::uint8_t> key) {
    HmacStream mac(key);
    mac.update(c.salt);
    mac.update(c.iv);
    const double total = 2.0 * static_cast<double>(c.layout.ciphertext_size());
    bool complete;
    {
        ChunkPipeline pipeline = mac_pipeline(mac, c.chunk);
        complete = read_ciphertext(context, c, pipeline, [&](auto, std::uint64_t done) {
            report_fraction(context, static_cast<double>(done) / total);
        });
    }
    if (!complete || !tags_equal(mac.final(), c.stored_tag)) throw CoreError(AUTH_FAILED);
}

/// Passes plaintext on, holding back the last block until the padding can be checked.
/// Decompression errors are kept until the end, so that a padding error (or a file
/// that changed) is reported before them.
class PlaintextSink {
  public:
    PlaintextSink(bool compressed, AtomicOutput& out) : out_(out) {
        if (compressed) {
            gzip_.emplace([this](std::span<const std::uint8_t> data) { out_.write(data); });
        }
    }

    /// `plain` is a whole number of blocks.
    void update(std::span<const std::uint8_t> plain) {
        if (plain.empty()) return;
        if (held_) deliver(last_block_);
        deliver(plain.first(plain.size() - BLOCK_SIZE));
        std::copy(plain.end() - BLOCK_SIZE, plain.end(), last_block_);
        held_ = true;
    }

    /// Strips the PKCS#7 padding and ends the stream; throws the first failure.
    void finish() {
        std::uint8_t pad = last_block_[BLOCK_SIZE - 1];
        bool valid = held_ && pad >= 1 && pad <= BLOCK_SIZE;
        for (std::size_t i = BLOCK_SIZE - (valid ? pad : 0); valid && i < BLOCK_SIZE; ++i) {
            valid = last_block_[i] == pad;
        }
        if (!valid) throw CoreError("Unpadding failed - file may be corrupted");
        deliver({last_block_, BLOCK_SIZE - pad});
        if (gzip_ && !error_) {
            try {
                gzip_->finish();
            } catch (const CoreError& e) {
                error_ = e.what();
            }
        }
        if (error_) throw CoreError("Decompression failed - " + *error_);
    }

  private:
    void deliver(std::span<const std::uint8_t> data) {
        if (!gzip_) return out_.write(data);
        if (error_) return;  // the payload is already known to be bad
        try {
            gzip_->update(data);
        } catch (const CoreError& e) {
            error_ = e.what();
        }
    }

    AtomicOutput& out_;
    std::optional<GzipDecompressor> gzip_;
    std::optional<std::string> error_;
    std::uint8_t last_block_[BLOCK_SIZE] = {};
    bool held_ = false;
};

/// True while the container's name still leads to the open file (through a link, if
/// it is one): another file renamed over it is a different container from the one whose
/// tag was verified.
bool still_named(const FileLocation& file, const Fd& fd) {
    struct stat named {};
    return ::fstatat(file.folder->get(), file.name.c_str(), &named, 0) == 0 &&
           same_file(named, fd.status());
}

/// The name the restored file is written under, in the container's folder.
std::string output_name(const std::string& name, const nlohmann::json& metadata) {
    if (auto stored = stored_file_name(metadata)) return *stored;
    if (name.ends_with(CONTAINER_SUFFIX))
        return name.substr(0, name.size() - CONTAINER_SUFFIX.size());
    return name + std::string(RESTORED_SUFFIX);
}

/// Refuses to replace a file that an earlier container of the same run restored: two
/// containers that store the same name would otherwise leave only the second, and with
/// secure deletion both containers would be gone.
void check_not_restored_earlier(const FileContext& context, const FileLocation& target) {
    struct stat existing {};
    if (context.outputs && target.stat_here(existing) && context.outputs->contains(existing)) {
        throw CoreError(target.name + " was already restored from another container in this run");
    }
}

}  // namespace

bool decrypt_file(const FileContext& context, const FileLocation& file) {
    try {
        Opened c = open_container(file);
        const SecureBytes key = derive_key(context.password, c.salt);
        verify_tag(context, c, key.span());
        if (c.layout.ciphertext_size() % BLOCK_SIZE != 0) {
            throw CoreError("Decryption failed - ciphertext length is not a multiple of 16");
        }

        // Second read: decrypt while computing the tag again, so that a file changed
        // after the first read is never accepted.
        const bool is_object = c.metadata.is_object();
        AtomicOutput out(file.folder);
        PlaintextSink sink(is_object && metadata_compressed(c.metadata), out);
        CbcStream cipher(CbcStream::Direction::decrypt, key.span(), c.iv);
        HmacStream mac(key.span());
        mac.update(c.salt);
        mac.update(c.iv);
        std::vector<std::uint8_t> plain(c.chunk + BLOCK_SIZE);
        const double total = 2.0 * static_cast<double>(c.layout.ciphertext_size());
        const double half = static_cast<double>(c.layout.ciphertext_size());
        bool complete;
        {
            ChunkPipeline pipeline = mac_pipeline(mac, c.chunk);
            complete = read_ciphertext(context, c, pipeline, [&](auto chunk, std::uint64_t done) {
                sink.update({plain.data(), cipher.update(chunk, plain.data())});
                report_fraction(context, (half + static_cast<double>(done)) / total);
            });
        }
        if (!complete || !tags_equal(mac.final(), c.stored_tag) ||
            static_cast<std::uint64_t>(c.fd.status().st_size) != c.layout.file_size ||
            !still_named(file, c.fd)) {
            throw CoreError(AUTH_FAILED);
        }
        sink.finish();
        if (!is_object) (void)metadata_compressed(c.metadata);  // throws its message
        const FileLocation target = file.sibling(output_name(file.name, c.metadata));
        check_not_restored_earlier(context, target);
        context.check_cancelled();
        const struct stat written = out.commit(target.name, c.opened.st_mode);
        if (context.outputs) context.outputs->add(written);

        // When the stored name is the container's own name, the restored file has just
        // replaced the container; secure_delete_input leaves that file alone.
        if (context.options.shred_original) {
            secure_delete_input(context, file, c.opened, written);
        }
        return true;
    } catch (const std::exception& e) {
        context.report(0, "Error decrypting " + file.name + ": " + e.what());
        return false;
    }
}

}  // namespace ostrivan::core
