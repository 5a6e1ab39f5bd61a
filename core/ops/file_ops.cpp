// The operations on a file named by a path: its folder is opened as named, then the
// operation works relative to it.

#include "core/ops/file_ops.h"

#include <exception>

namespace ostrivan::core {
namespace {

using Operation = bool (*)(const FileContext&, const FileLocation&);

bool at_path(const FileContext& context, const std::string& path, const char* failure,
             Operation operation) {
    FileLocation file;
    try {
        file = FileLocation::of_path(path);
    } catch (const std::exception& e) {
        context.report(0, failure + file_name(path) + ": " + e.what());
        return false;
    }
    return operation(context, file);
}

}  // namespace

bool encrypt_file(const FileContext& context, const std::string& path) {
    return at_path(context, path, "Error encrypting ", static_cast<Operation>(&encrypt_file));
}

bool decrypt_file(const FileContext& context, const std::string& path) {
    return at_path(context, path, "Error decrypting ", static_cast<Operation>(&decrypt_file));
}

}  // namespace ostrivan::core
