#include "core/ops/file_context.h"

#include <fcntl.h>

#include <exception>

namespace ostrivan::core {

void check_not_an_input(const FileContext& context, const FileLocation& file,
                        const struct stat& opened, const std::string& target) {
    if (!context.inputs) return;
    const CoreError refusal(ErrorKind::also_an_input, target);
    if (target != file.name && context.inputs->listed_at(file.folder->status(), target)) {
        throw refusal;
    }
    struct stat there {};
    if (::fstatat(file.folder->get(), target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        !same_file(there, opened) && context.inputs->is_input(there)) {
        throw refusal;
    }
}

}  // namespace ostrivan::core
