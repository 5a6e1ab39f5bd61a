// Decryption of one container. The frame and metadata are checked first, then the key
// is derived. The payload is then read once: decrypted (and inflated, when compressed)
// and written into an unnamed file while the tag is computed over the same bytes, and
// published only when the tag matches, the padding is valid and the stream inflated
// whole. So that a wrong password writes nothing, the last block alone is decrypted
// first: when its padding is invalid (as for about 255 of 256 wrong keys), the tag is
// verified without writing anything, which gives the authentication message for a
// wrong key and the padding message for a badly padded payload under a valid tag.
// Where the file system has no unnamed files, the output has a hidden name from the
// start: there the tag is verified first, without writing, and the payload is read a
// second time, which computes the tag again, so that no plaintext that was not yet
// authenticated ever has a name.

#include "core/ops/decrypt.h"

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <string>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/crypto/secure_bytes.h"
#include "core/format/container.h"
#include "core/format/metadata.h"
#include "core/io/file_io.h"
#include "core/ops/decrypt_passes.h"
#include "core/ops/inflate_pass.h"
#include "core/ops/key_source.h"
#include "core/ops/opened_container.h"
#include "core/ops/pass_support.h"
#include "core/ops/secure_delete.h"

namespace ostrivan::core {
namespace {

/// True while the container's name still leads to the open file (through a link, if
/// it is one): another file renamed over it is a different container from the one whose
/// tag was verified.
bool still_named(const FileLocation& file, const Fd& fd) {
    struct stat named {};
    return ::fstatat(file.folder->get(), file.name.c_str(), &named, 0) == 0 &&
           same_file(named, fd.status());
}

/// The name the restored file is written under, in the container's folder.
std::string output_name(const std::string& name, const StoredMetadata& metadata) {
    if (auto stored = metadata.file_name()) return *stored;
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
        throw CoreError(msg::already_restored(target.name));
    }
}

}  // namespace

bool decrypt_file(const FileContext& context, const FileLocation& file) {
    try {
        Opened c = open_container(file);
        const SecureBytes key =
            decryption_key(context.keys, context.password, file.display, c.salt);
        const bool is_object = c.metadata.is_object();
        const bool compressed = is_object && c.metadata.compressed();
        const StillSame still_same = [&] {
            return static_cast<std::uint64_t>(c.fd.status().st_size) == c.layout.file_size &&
                   still_named(file, c.fd);
        };
        context.check_cancelled();
        if (!last_block_unpads(c, key.span())) {
            // Probably a wrong key: no file is written unless the tag says otherwise.
            verify_tag(context, c, key.span(), {}, true);
        }

        std::optional<AtomicOutput> out(std::in_place, file.folder);
        ProgressShare share;
        if (out->named()) {
            // No unnamed file here: nothing is written before the tag matched.
            out.reset();
            verify_tag(context, c, key.span(), {0.0, 0.5}, false);
            out.emplace(file.folder);
            share = {0.5, 0.5};
        }
        if (compressed) {
            decrypt_compressed(context, c, key.span(), *out, still_same, share);
        } else {
            decrypt_in_one_pass(context, c, key.span(), *out, still_same, share);
        }
        if (!is_object) (void)c.metadata.compressed();  // throws its message
        const FileLocation target = file.sibling(output_name(file.name, c.metadata));
        check_not_an_input(context, file, c.opened, target.name);
        check_not_restored_earlier(context, target);
        context.check_cancelled();
        struct stat existing {};
        const bool replacing = target.stat_here(existing);
        const struct stat written = out->commit(target.name, c.opened.st_mode);
        if (context.outputs) context.outputs->add(written);
        // The user hears of a file this replaced, unless it was the container itself.
        if (replacing && !same_file(existing, c.opened))
            context.report(replaced_event(target.name));

        // When the stored name is the container's own name, the restored file has just
        // replaced the container; secure_delete_input leaves that file alone.
        if (context.options.shred_original) {
            secure_delete_input(context, file, c.opened, written);
        }
        return true;
    } catch (const std::exception& e) {
        context.report(failed_event(Mode::decrypt, file.name, e));
        return false;
    }
}

bool decrypt_file(const FileContext& context, const std::string& path) {
    const auto file = locate_path(context, Mode::decrypt, path);
    return file && decrypt_file(context, *file);
}

}  // namespace ostrivan::core
