#include "core/ops/file_context.h"

#include <exception>

namespace ostrivan::core {

std::optional<FileLocation> locate_path(const FileContext& context, Mode mode,
                                        const std::string& path) {
    try {
        return FileLocation::of_path(path);
    } catch (const std::exception& e) {
        context.report(failed_report(mode, file_name(path), e));
        return std::nullopt;
    }
}

}  // namespace ostrivan::core
