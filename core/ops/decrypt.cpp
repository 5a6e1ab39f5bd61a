// Decryption of one container: the container's reader makes every check while it
// restores the payload into an output that has no name yet (see ContainerReader); the
// output is then given its name, when that name replaces no other input of the run and
// no file restored earlier in it.

#include "core/ops/decrypt.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <string>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/io/file_io.h"
#include "core/ops/container_reader.h"
#include "core/ops/secure_delete.h"

namespace ostrivan::core {
namespace {

/// Refuses to replace a file that an earlier container of the same run restored: two
/// containers that store the same name would otherwise leave only the second, and with
/// secure deletion both containers would be gone.
void check_not_restored_earlier(const FileContext& context, const FileLocation& target) {
    struct stat existing {};
    if (context.outputs && target.stat_here(existing) && context.outputs->contains(existing)) {
        throw CoreError(ErrorKind::already_restored, target.name);
    }
}

}  // namespace

bool decrypt_file(const FileContext& context, const FileLocation& file) {
    try {
        ContainerReader reader(context, file, Mode::decrypt);
        // Its output is meant for the restored name, and takes it on commit.
        const std::unique_ptr<AtomicOutput> out = reader.restore();
        // The name the output takes on commit, checked against what stands there now.
        const FileLocation target = file.sibling(out->name());
        check_not_an_input(context, file, reader.opened(), target.name);
        check_not_restored_earlier(context, target);
        context.check_cancelled();
        const ReplacedFileLock replaced_lock(target, reader.opened());
        struct stat existing {};
        const bool replacing = target.stat_here(existing);
        const struct stat written = out->commit(reader.opened().st_mode);
        if (context.outputs) context.outputs->add(written);
        // The user hears of a file this replaced, unless it was the container itself.
        if (replacing && !same_file(existing, reader.opened()))
            context.report(replaced_event(target.name));

        // When the stored name is the container's own name, the restored file has just
        // replaced the container; secure_delete_input leaves that file alone.
        if (context.options.shred_original) {
            secure_delete_input(context, file, reader.opened(), written);
        }
        return true;
    } catch (const std::exception& e) {
        context.report(failed_event(Mode::decrypt, file.name, e));
        return false;
    }
}

}  // namespace ostrivan::core
