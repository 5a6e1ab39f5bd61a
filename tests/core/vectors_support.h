#pragma once
// The container test-vector kit (tests/vectors): where it lies, and what the descriptor
// beside each container ("<container>.txt") states about it.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace ostrivan::testing {

inline const std::filesystem::path VECTORS = OSTRIVAN_VECTORS_DIR;

/// The fields of a descriptor, each line "field: value": "password", "outcome", then
/// "name" and "sha256" or "message" or "message-prefix", and "shows".
inline std::map<std::string, std::string> read_descriptor(const std::filesystem::path& path) {
    std::map<std::string, std::string> fields;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        auto colon = line.find(": ");
        if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

}  // namespace ostrivan::testing
