// Decryption of one container. The frame and metadata are checked first, then the key
// is derived. An uncompressed payload is then read once: decrypted and written into a
// temporary file while the tag is computed over the same bytes, and published only
// when the tag matches and the padding is valid. So that a wrong password writes
// nothing, the last block alone is decrypted first: when its padding is invalid (as
// for about 255 of 256 wrong keys), the tag is verified without writing anything,
// which gives the authentication message for a wrong key and the padding message for
// a badly padded payload under a valid tag. A compressed payload is inflated only
// after its tag was verified; the second read computes the tag again.

#include <algorithm>
#include <exception>

#include "core/container.h"
#include "core/crypto.h"
#include "core/decrypt_passes.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/file_ops.h"
#include "core/key_prefetch.h"
#include "core/metadata.h"

namespace ostrivan::core {
namespace {

constexpr std::size_t CHUNK = 1 << 20;  // a multiple of the block size

Opened open_container(const std::string& path) {
    Opened c;
    c.fd = Fd::open_regular_for_reading(path);
    const auto size = static_cast<std::uint64_t>(c.fd.status().st_size);
    std::uint8_t first[8] = {};
    bool have_first = size >= 8 && c.fd.read_exact_at(first, 0);
    c.layout = check_frame(size, std::span(first, have_first ? 8 : 0));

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

/// True while `path` still names the open file: another file renamed over it is a
/// different container from the one whose tag was verified.
bool still_named(const std::string& path, const Fd& fd) {
    struct stat named {};
    const struct stat opened = fd.status();
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

/// The path the restored file is written to (see decrypt_file).
std::string output_path(const std::string& path, const nlohmann::json& metadata) {
    if (auto stored = stored_file_name(metadata)) return join_path(parent_folder(path), *stored);
    if (ends_with(path, CONTAINER_SUFFIX)) return path.substr(0, path.size() - 4);
    return path + std::string(RESTORED_SUFFIX);
}

}  // namespace

bool decrypt_file(const FileContext& context, const std::string& path) {
    try {
        Opened c = open_container(path);
        const SecureBytes key = decryption_key(context, path, c.salt);
        const bool is_object = c.metadata.is_object();
        const bool compressed = is_object && metadata_compressed(c.metadata);
        const StillSame still_same = [&] {
            return static_cast<std::uint64_t>(c.fd.status().st_size) == c.layout.file_size &&
                   still_named(path, c.fd);
        };
        context.check_cancelled();
        if (compressed) {
            verify_tag(context, c, key.span(), {0.0, 0.5}, false);
        } else if (!last_block_unpads(c, key.span())) {
            // Probably a wrong key: no file is written unless the tag says otherwise.
            verify_tag(context, c, key.span(), {}, true);
        }

        AtomicOutput out(parent_folder(path));
        if (compressed) {
            decrypt_compressed(context, c, key.span(), out, still_same, {0.5, 0.5});
        } else {
            decrypt_in_one_pass(context, c, key.span(), out, still_same);
        }
        if (!is_object) (void)metadata_compressed(c.metadata);  // throws its message
        const std::string target = output_path(path, c.metadata);
        context.check_cancelled();
        const struct stat written = out.commit(target);

        // When the stored name is the container's own name, the restored file has just
        // replaced the container; secure_delete_unless leaves that file alone.
        if (context.options.shred_original) {
            secure_delete_unless(context, path, c.fd.status(), written);
        }
        return true;
    } catch (const std::exception& e) {
        context.report(0, "Error decrypting " + file_name(path) + ": " + e.what());
        return false;
    }
}

}  // namespace ostrivan::core
