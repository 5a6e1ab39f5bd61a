// Every read of the ciphertext is one chunk flow whose stages are wired in one place
// (ContainerReader::read): the tag (HMAC-SHA256, serial, on the helper by preference),
// a chunk's fingerprint (kept, or checked), and, for a read that decrypts, decryption (of
// any chunk, on either thread), then the sink's serial step and its write. The sink
// decides what becomes of the plaintext: written as it is, or inflated (into the output,
// or into nothing). Decryption and the sink may work on bytes the tag has not vouched
// for yet: nothing they make is published before the tag matched, and where the output
// has a name from the start, nothing is written before a chunk is known to be the one
// authenticated.

#include "core/ops/container_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/flow/chunk_flow.h"
#include "core/ops/deferred_writes.h"
#include "core/ops/inflating_sink.h"
#include "core/ops/key_source.h"
#include "core/ops/opened_container.h"
#include "core/ops/plain_sink.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = IO_CHUNK;  // a multiple of the block size
// Compressed payloads are read in smaller chunks, so that the inflating thread, the
// slow one, starts early and is kept fed.
constexpr std::size_t INFLATING_CHUNK = 256 * 1024;

/// The plaintext of one block, decrypted with `previous` (the block before it, or the
/// IV) as IV.
void decrypt_block(std::span<const std::uint8_t> key, const std::uint8_t* previous,
                   const std::uint8_t* block, std::uint8_t* plain) {
    CbcStream cipher(CbcStream::Direction::decrypt, key, {previous, BLOCK_SIZE});
    if (cipher.update({block, BLOCK_SIZE}, plain) != BLOCK_SIZE) {
        throw CoreError(ErrorKind::cipher_failed);
    }
}

/// The name the container's own name gives the restored file: without ".enc", or with
/// ".dec" when it has no such suffix.
std::string name_without_suffix(const std::string& name) {
    if (name.ends_with(CONTAINER_SUFFIX))
        return name.substr(0, name.size() - CONTAINER_SUFFIX.size());
    return name + std::string(RESTORED_SUFFIX);
}

}  // namespace

ContainerReader::ContainerReader(const FileContext& context, const FileLocation& file, Mode mode)
    : context_(context), file_(file) {
    fd_ = file.open_for_reading();
    opened_ = fd_.status();
    // Held while the container is read (and, for a decryption, until it is securely
    // deleted): another run of the program never deletes it meanwhile.
    lock_for_turn(fd_, mode == Mode::decrypt && context.options.shred_original, file.name);
    if (!file.still_leads_to(opened_)) throw CoreError(ErrorKind::file_replaced, file.name);
    layout_ = read_frame(fd_, static_cast<std::uint64_t>(opened_.st_size));

    std::string metadata(layout_.metadata_length, '\0');
    auto* raw = reinterpret_cast<std::uint8_t*>(metadata.data());
    if (!fd_.read_exact_at({raw, metadata.size()}, layout_.metadata_offset()) ||
        !fd_.read_exact_at(salt_, layout_.salt_offset()) ||
        !fd_.read_exact_at(iv_, layout_.iv_offset()) ||
        !fd_.read_exact_at(stored_tag_, layout_.tag_offset())) {
        throw CoreError(ErrorKind::incomplete_data);
    }
    metadata_ = StoredMetadata::parse(metadata);
    if (layout_.ciphertext_size() == 0) throw CoreError(ErrorKind::no_encrypted_data);
    // Small containers need no megabyte buffers.
    chunk_ = static_cast<std::size_t>(std::min<std::uint64_t>(
        CHUNK, (layout_.ciphertext_size() + BLOCK_SIZE) / BLOCK_SIZE * BLOCK_SIZE));
    key_ = decryption_key(context.keys, context.password, file.display, salt_);
    compressed_ = metadata_.is_object() && metadata_.compressed();
}

ContainerReader::~ContainerReader() = default;

void ContainerReader::verify() {
    context_.check_cancelled();
    if (!last_block_unpads()) {
        // Probably a wrong key: the tag's read gives its message.
        tag_read({}, nullptr, Padding::check, Sameness::unchecked);
    }
    if (compressed_) {
        CiphertextSource source(fd_, layout_, iv_, inflating_chunk());
        HmacStream tag = container_mac();
        InflatingSink sink(source.slots(), source.chunk_size(), nullptr);
        read(source, {&tag, nullptr, nullptr, &sink}, {});
        authenticate(source, &tag, Sameness::checked);
        sink.finish();
    } else {
        tag_read({}, nullptr, Padding::check, Sameness::checked);
    }
    check_record();
}

std::unique_ptr<AtomicOutput> ContainerReader::restore() {
    context_.check_cancelled();
    if (!last_block_unpads()) {
        // Probably a wrong key: no file is written unless the tag says otherwise.
        tag_read({}, nullptr, Padding::check, Sameness::unchecked);
    }
    // Named in messages as the file it is meant to become; the name is checked once the
    // payload was.
    const FileLocation target = file_.sibling(intended_name());
    const bool unnamed_allowed = context_.seams.unnamed_outputs;
    auto moment = [this](RestoreMoment m) {
        if (context_.seams.restore_moment) context_.seams.restore_moment(m);
    };
    auto out = std::make_unique<AtomicOutput>(target, unnamed_allowed);
    if (!out->named()) {
        HmacStream tag = container_mac();
        restore_read(*out, &tag, nullptr, {});
    } else {
        // No unnamed file here: nothing is written before the tag matched, and then only
        // a chunk whose fingerprint is the one kept while the tag was computed. The second
        // read computes no tag: the first proved that the chunks it read are the
        // container's, and a chunk read again is taken only when it has the same keyed
        // fingerprint, under keys no one else ever sees, which a changed chunk has only
        // by chance (about 2^-87); the count and sizes of the chunks come from the frame.
        // So the chunks decrypted are those the tag was computed over.
        out.reset();
        ChunkPrints prints((layout_.ciphertext_size() + chunk_ - 1) / chunk_);
        tag_read({0.0, 0.5}, &prints, Padding::unchecked, Sameness::unchecked);
        moment(RestoreMoment::between_reads);
        out = std::make_unique<AtomicOutput>(target, unnamed_allowed);
        try {
            restore_read(*out, nullptr, &prints, {0.5, 0.5});
        } catch (...) {
            moment(RestoreMoment::second_read_ended);
            throw;
        }
        moment(RestoreMoment::second_read_ended);
    }
    check_record();
    return out;
}

bool ContainerReader::last_block_unpads() {
    const std::uint64_t size = layout_.ciphertext_size();
    if (size % BLOCK_SIZE != 0) return false;
    std::uint8_t blocks[2 * BLOCK_SIZE];
    std::copy(iv_, iv_ + BLOCK_SIZE, blocks);
    const bool read =
        size == BLOCK_SIZE
            ? fd_.read_exact_at({blocks + BLOCK_SIZE, BLOCK_SIZE}, layout_.ciphertext_offset())
            : fd_.read_exact_at(blocks, layout_.tag_offset() - 2 * BLOCK_SIZE);
    if (!read) return false;
    std::uint8_t plain[BLOCK_SIZE];
    decrypt_block(key_.span(), blocks, blocks + BLOCK_SIZE, plain);
    const bool unpads = padding_length(plain) != 0;
    ::explicit_bzero(plain, sizeof plain);
    return unpads;
}

/// Reads the ciphertext for its tag alone (keeping each chunk's fingerprint in `prints`
/// when given), writing nothing; then the authentication message on a mismatch, a short
/// read or (with `check_same`) a file no longer the one opened; the decryption message
/// for a ciphertext that is not whole blocks; and with `check_padding`, the padding
/// message when the last block read is badly padded.
void ContainerReader::tag_read(ProgressShare share, ChunkPrints* prints, Padding padding,
                               Sameness sameness) {
    CiphertextSource source(fd_, layout_, iv_, chunk_);
    HmacStream tag = container_mac();
    read(source, {&tag, prints, nullptr, nullptr}, share);
    authenticate(source, &tag, sameness);
    if (layout_.ciphertext_size() % BLOCK_SIZE != 0) throw CoreError(ErrorKind::not_whole_blocks);
    if (padding == Padding::check) {
        std::uint8_t plain[BLOCK_SIZE];
        decrypt_block(key_.span(), source.block_before_last(), source.last_block(), plain);
        const bool unpads = padding_length(plain) != 0;
        ::explicit_bzero(plain, sizeof plain);
        if (!unpads) throw CoreError(ErrorKind::bad_padding);
    }
}

/// Decrypts the payload (of whole blocks) into `out`, computing the tag with `tag` or
/// checking each chunk against `prints`; then the authentication message, the payload's
/// own checks, and a failure of `out`, in this order. `out` holds the plaintext only when
/// this returns.
void ContainerReader::restore_read(AtomicOutput& out, HmacStream* tag, ChunkPrints* prints,
                                   ProgressShare share) {
    // A read checked against fingerprints reads the chunks they were kept for.
    const std::size_t chunk = compressed_ && prints == nullptr ? inflating_chunk() : chunk_;
    CiphertextSource source(fd_, layout_, iv_, chunk);
    DeferredWrites writes(out);
    std::unique_ptr<PlaintextSink> sink;
    if (compressed_) {
        sink = std::make_unique<InflatingSink>(source.slots(), chunk, &writes);
    } else {
        sink =
            std::make_unique<PlainSink>(source.slots(), chunk, layout_.ciphertext_size(), writes);
    }
    read(source, {tag, nullptr, prints, sink.get()}, share);
    authenticate(source, tag, Sameness::checked);
    sink->finish();
    writes.rethrow();
}

void ContainerReader::read(CiphertextSource& source, const Plan& plan, ProgressShare share) {
    using Stage = ChunkFlow::Stage;
    using Prefers = ChunkFlow::Prefers;
    std::vector<Stage> stages;
    auto bit = [&stages] { return std::uint32_t{1} << stages.size(); };
    std::uint32_t gate = 0;  // the stages a chunk's plaintext waits for before it is taken
    if (HmacStream* tag = plan.tag) {
        stages.push_back(
            {[&source, tag](std::size_t s, std::uint64_t) { tag->update(source.chunk(s)); }, 0,
             true, Prefers::helper});
    }
    if (ChunkPrints* prints = plan.record) {
        // Beside the tag, on the other thread.
        stages.push_back({[&source, prints](std::size_t s, std::uint64_t i) {
                              prints->record(i, source.chunk(s));
                          },
                          0, true, Prefers::caller});
    }
    if (ChunkPrints* prints = plan.check) {
        gate |= bit();
        stages.push_back({[this, &source, prints](std::size_t s, std::uint64_t i) {
                              if (!prints->matches(i, source.chunk(s))) {
                                  throw CoreError(ErrorKind::changed_while_read, file_.name);
                              }
                          },
                          0, true, Prefers::helper});
    }
    std::vector<CbcStream> ciphers;
    if (PlaintextSink* sink = plan.sink) {
        for (std::size_t i = 0; i < source.slots(); ++i) {
            ciphers.emplace_back(CbcStream::Direction::decrypt, key_.span(), iv_);
        }
        const std::uint32_t decrypted = bit();
        stages.push_back({[&source, &ciphers, sink](std::size_t s, std::uint64_t) {
                              source.decrypt(s, ciphers[s], sink->buffer(s));
                          },
                          0, false, sink->decrypt_prefers()});
        const std::uint32_t taken = bit();
        stages.push_back({[&source, sink](std::size_t s, std::uint64_t i) {
                              sink->take(s, i, source.chunk(s).size());
                          },
                          decrypted | gate, true, Prefers::caller});
        stages.push_back({[sink](std::size_t s, std::uint64_t i) { sink->write(s, i); }, taken,
                          true, Prefers::none});
    }
    ChunkFlow flow(source.slots(), std::ref(source), std::move(stages));
    flow.run(source.progress(context_, share));
}

void ContainerReader::authenticate(const CiphertextSource& source, HmacStream* tag,
                                   Sameness sameness) {
    if (source.short_read() || (tag != nullptr && !tags_equal(tag->final(), stored_tag_)) ||
        (sameness == Sameness::checked && !still_same())) {
        throw CoreError(ErrorKind::authentication_failed);
    }
}

std::string ContainerReader::intended_name() const {
    try {
        if (auto stored = metadata_.file_name()) return *stored;
    } catch (const CoreError&) {
        // Told in its turn, after the payload's checks.
    }
    return name_without_suffix(file_.name);
}

/// What the record says of the payload, checked once the payload was, as decryption
/// would check it before writing: a record that is an object, a stored name that is one
/// usable component no longer than this file system allows, and no folder standing where
/// the restored file would go. A verification makes the same checks, so that a container
/// it vouches for decrypts.
void ContainerReader::check_record() {
    if (!metadata_.is_object()) throw CoreError(ErrorKind::metadata_not_object);
    const std::optional<std::string> stored = metadata_.file_name();
    const FileLocation target = file_.sibling(stored ? *stored : name_without_suffix(file_.name));
    if (!target.name_fits()) {
        if (stored) throw CoreError(ErrorKind::stored_name_too_long, {}, target.name);
        throw system_error(ENAMETOOLONG, FileOp::create, target.name, file_.folder_display());
    }
    struct stat there {};
    if (target.stat_here(there) && S_ISDIR(there.st_mode)) {
        throw system_error(EISDIR, FileOp::create, target.name, file_.folder_display());
    }
}

/// True while the container's name still leads to the open file (through a link, if it
/// is one) and its size is the one read: another file renamed over it is a different
/// container from the one whose tag was verified.
bool ContainerReader::still_same() const {
    const struct stat now = fd_.status();
    return static_cast<std::uint64_t>(now.st_size) == layout_.file_size &&
           file_.still_leads_to(now);
}

HmacStream ContainerReader::container_mac() const {
    HmacStream mac(key_.span());
    mac.update(salt_);
    mac.update(iv_);
    return mac;
}

std::size_t ContainerReader::inflating_chunk() const {
    return std::min(chunk_, INFLATING_CHUNK);
}

}  // namespace ostrivan::core
