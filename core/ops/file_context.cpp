#include "core/ops/file_context.h"

#include <exception>

namespace ostrivan::core {

std::optional<FileLocation> locate_path(const FileContext& context, Mode mode,
                                        const std::string& path) {
    try {
        return FileLocation::of_path(path);
    } catch (const std::exception& e) {
        const char* failure = mode == Mode::encrypt ? "Error encrypting " : "Error decrypting ";
        context.report(0, failure + file_name(path) + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace ostrivan::core
