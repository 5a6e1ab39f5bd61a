#include "core/ops/secure_delete.h"

#include <exception>

namespace ostrivan::core {
namespace {

void shred_reporting(const FileContext& context, const FileLocation& file, const struct stat* input,
                     const struct stat* keep, int passes) {
    try {
        context.check_cancelled();  // a stopped run leaves the input as it is, and says so
        shred(file, input, keep, passes);
    } catch (const std::exception& e) {
        context.report(not_shredded_event(file.name, e));
    }
}

}  // namespace

void secure_delete(const FileContext& context, const FileLocation& file, int passes) {
    shred_reporting(context, file, nullptr, nullptr, passes);
}

void secure_delete_input(const FileContext& context, const FileLocation& file,
                         const struct stat& input, const struct stat& keep) {
    shred_reporting(context, file, &input, &keep, SHRED_PASSES);
}

}  // namespace ostrivan::core
