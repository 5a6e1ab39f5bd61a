#include "core/ops/verify.h"

#include <exception>

#include "core/base/messages.h"
#include "core/ops/container_reader.h"

namespace ostrivan::core {

bool verify_file(const FileContext& context, const FileLocation& file) {
    try {
        ContainerReader reader(context, file, Mode::verify);
        reader.verify();
        return true;
    } catch (const std::exception& e) {
        context.report(failed_event(Mode::verify, file.name, e));
        return false;
    }
}

}  // namespace ostrivan::core
