// Encryption of one file into a container, streamed in bounded chunks on two threads.
// Reading, AES-CBC, the tag and writing are stages of a chunk flow: the serial cipher
// and the serial MAC each prefer a thread of their own, and reads and positioned writes
// go to whichever thread would otherwise wait, so that both cores stay busy whether the
// cipher or the MAC is the slower on this CPU. With compression the flow reads the
// compressed stream instead of the file: deflate, on threads of its own, is then the
// slow step.

#include "core/ops/encrypt.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <vector>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/constants.h"
#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "core/crypto/secure_bytes.h"
#include "core/flow/chunk_flow.h"
#include "core/flow/slot_memory.h"
#include "core/format/container.h"
#include "core/format/metadata.h"
#include "core/gzip/parallel_gzip.h"
#include "core/io/file_io.h"
#include "core/ops/key_source.h"
#include "core/ops/secure_delete.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = IO_CHUNK;
constexpr std::size_t FLOW_SLOTS = 8;

/// The chunk size for a file: whole blocks, up to CHUNK, but no more than a small file
/// needs, so that many small files do not each pay for megabytes of fresh slots. Whole
/// blocks let the cipher encrypt each chunk in place and completely.
std::size_t chunk_size(std::uint64_t file_size) {
    const std::uint64_t wanted = std::clamp<std::uint64_t>(file_size + 1, 4096, CHUNK);
    return static_cast<std::size_t>((wanted + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE);
}

void report_fraction(const FileContext& context, std::uint64_t done, std::uint64_t size) {
    if (context.fraction && size > 0) {
        context.fraction(std::min(1.0, static_cast<double>(done) / static_cast<double>(size)));
    }
}

/// Fills a buffer with the next bytes to encrypt; fewer only at their end.
using PlainSource = std::function<std::size_t(std::span<std::uint8_t>)>;
/// The input bytes worked through once `chunks` chunks went through every stage.
using InputDone = std::function<std::uint64_t(std::uint64_t chunks)>;

/// Reads, encrypts, MACs and writes the bytes `source` gives (the file, or its
/// compressed stream) in a chunk flow of chunks of `chunk` bytes; the ciphertext goes to
/// `out` from offset `start`. Returns the ciphertext's size.
std::uint64_t encrypt_flow(const FileContext& context, const PlainSource& source, std::size_t chunk,
                           std::uint64_t size, const InputDone& input_done, CbcStream& cipher,
                           HmacStream& mac, AtomicOutput& out, std::uint64_t start) {
    struct Slot {
        std::size_t size = 0;      // of the plaintext read, then of its ciphertext
        std::uint64_t offset = 0;  // of the ciphertext, set by the cipher stage
        bool last = false;
    };
    // Each slot's buffer holds plaintext, encrypted in place: wiped when released, for
    // a chunk read and not yet encrypted when the file is stopped or fails.
    SlotMemory memory(
        static_cast<std::size_t>(std::min<std::uint64_t>(FLOW_SLOTS, size / chunk + 2)),
        chunk + BLOCK_SIZE, SlotMemory::Wipe::on_release);
    std::vector<Slot> slots(memory.slots());
    bool ended = false;
    std::uint64_t produced = 0;

    auto read = [&](std::size_t s, std::uint64_t) {
        if (ended) return false;
        Slot& slot = slots[s];
        slot.size = source({memory.data(s), chunk});
        slot.last = ended = slot.size < chunk;
        return true;
    };
    auto encrypt = [&](std::size_t s, std::uint64_t) {
        Slot& slot = slots[s];
        std::uint8_t* data = memory.data(s);
        std::size_t n = cipher.update({data, slot.size}, data);
        if (slot.last) n += cipher.final(data + n);
        slot.size = n;
        slot.offset = produced;
        produced += n;
    };
    auto tag = [&](std::size_t s, std::uint64_t) { mac.update({memory.data(s), slots[s].size}); };
    auto write = [&](std::size_t s, std::uint64_t) {
        out.write_at({memory.data(s), slots[s].size}, start + slots[s].offset);
    };
    using Stage = ChunkFlow::Stage;
    ChunkFlow flow(slots.size(), read,
                   {Stage{encrypt, 0, true, ChunkFlow::Prefers::caller},
                    Stage{tag, 1u << 0, true, ChunkFlow::Prefers::helper},
                    Stage{write, 1u << 0, true, ChunkFlow::Prefers::none}});
    flow.run([&](std::uint64_t chunks) {
        context.check_cancelled();
        if (chunks > 0) report_fraction(context, input_done(chunks), size);
    });
    return produced;
}

/// Writes salt, IV, ciphertext and tag after the header of `header_size` bytes.
void write_payload(const FileContext& context, const FileLocation& file, Fd& in,
                   std::span<const std::uint8_t> key, std::span<const std::uint8_t> salt,
                   std::span<const std::uint8_t> iv, AtomicOutput& out, std::uint64_t header_size) {
    out.write(salt);
    out.write(iv);
    HmacStream mac(key);
    mac.update(salt);
    mac.update(iv);
    CbcStream cipher(CbcStream::Direction::encrypt, key, iv);
    const std::uint64_t start = header_size + SALT_SIZE + IV_SIZE;
    const auto size = static_cast<std::uint64_t>(in.status().st_size);
    const std::size_t chunk = chunk_size(size);
    std::uint64_t read_so_far = 0;
    const PlainSource input = [&](std::span<std::uint8_t> buffer) {
        if (context.seams.input_read) context.seams.input_read(file.name, read_so_far);
        const std::size_t n = in.read_some(buffer);
        read_so_far += n;
        return n;
    };
    std::uint64_t produced = 0;
    if (!context.options.compress) {
        produced = encrypt_flow(
            context, input, chunk, size, [chunk](std::uint64_t chunks) { return chunks * chunk; },
            cipher, mac, out, start);
    } else {
        // The compressed stream is the flow's source; deflate, on threads of its own, is
        // the slow step.
        ParallelGzipCompressor gzip(input);
        produced = encrypt_flow(
            context, [&gzip](std::span<std::uint8_t> buffer) { return gzip.read(buffer); }, chunk,
            size, [&gzip](std::uint64_t) { return gzip.consumed(); }, cipher, mac, out, start);
    }
    out.write_at(mac.final(), start + produced);
}

/// Fails as creating the output would, but before any work is done: a name of 252 to
/// 255 bytes is legal, yet with the suffix too long for the folder's file system, and
/// the temporary file would otherwise be filled only to fail at the final rename.
void check_name_fits(const FileLocation& output) {
    if (!output.name_fits()) {
        throw system_error(ENAMETOOLONG, FileOp::create, output.name, output.folder_display());
    }
}

}  // namespace

bool encrypt_file(const FileContext& context, const FileLocation& file) {
    try {
        std::uint8_t salt[SALT_SIZE];
        std::uint8_t iv[IV_SIZE];
        const SecureBytes key = encryption_key(context.keys, context.password, file.display, salt);
        random_bytes(iv);
        Fd in = file.open_for_reading();
        const struct stat opened = in.status();
        // Held until the input is closed, after its secure deletion: another run of the
        // program never reads it meanwhile, nor deletes it under this one.
        lock_for_turn(in, context.options.shred_original, file.name);
        if (!file.still_leads_to(opened)) throw CoreError(ErrorKind::file_replaced, file.name);

        const Metadata record{VERSION, context.options.compress, local_timestamp(), file.name};
        const std::string header = encode_header(serialize_metadata(record));
        const FileLocation output = file.sibling(file.name + std::string(CONTAINER_SUFFIX));

        check_name_fits(output);
        check_not_an_input(context, file, opened, output.name);
        AtomicOutput out(output, context.seams.unnamed_outputs);
        out.write({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
        write_payload(context, file, in, key.span(), salt, iv, out, header.size());
        // What was read must be the file as it was opened: another writer, or another
        // run's secure deletion, would otherwise make the container hold something else.
        if (!unchanged(opened, in.status()) || !file.still_leads_to(opened)) {
            throw CoreError(ErrorKind::changed_while_read, file.name);
        }
        context.check_cancelled();
        const ReplacedFileLock replaced_lock(output, opened);
        struct stat existing {};
        const bool replacing = output.stat_here(existing);
        const struct stat written = out.commit(opened.st_mode);
        if (context.outputs) context.outputs->add(written);
        // The user hears of a file this replaced, unless this run made it (a file chosen
        // twice).
        if (replacing && !(context.outputs && context.outputs->contains(existing))) {
            context.report(replaced_event(output.name));
        }

        if (context.options.shred_original) secure_delete_input(context, file, opened, written);
        return true;
    } catch (const std::exception& e) {
        context.report(failed_event(Mode::encrypt, file.name, e));
        return false;
    }
}

}  // namespace ostrivan::core
