#include "core/format/metadata.h"

#include <sys/time.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/base/error.h"
#include "core/base/utf8.h"

namespace ostrivan::core {

void append_json_string(std::string& out, std::string_view utf8) {
    try {
        // With ASCII output the library escapes exactly as the record needs: \b \f \n
        // \r \t \" \\, every other character outside space to tilde as \u with
        // lowercase hex, and those above U+FFFF as surrogate pairs.
        out += nlohmann::json(std::string(utf8)).dump(-1, ' ', true);
    } catch (const nlohmann::json::type_error&) {
        throw CoreError(ErrorKind::name_not_utf8);
    }
}

std::string serialize_metadata(const Metadata& record) {
    std::string out = "{\"version\": ";
    append_json_string(out, record.version);
    out += ", \"compressed\": ";
    out += record.compressed ? "true" : "false";
    out += ", \"timestamp\": ";
    append_json_string(out, record.timestamp);
    out += ", \"original_name\": ";
    append_json_string(out, record.original_name);
    out += '}';
    return out;
}

std::string local_timestamp() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char buffer[40];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text(buffer, n);
    if (now.tv_usec != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06ld", static_cast<long>(now.tv_usec));
        text += buffer;
    }
    return text;
}

namespace {

/// JSON truthiness: true, non-zero numbers and non-empty strings, arrays and objects.
bool json_truthy(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            return value.get<bool>();
        case nlohmann::json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case nlohmann::json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case nlohmann::json::value_t::number_float:
            return value.get<double>() != 0.0;
        case nlohmann::json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            return !value.empty();
        default:
            return false;
    }
}

nlohmann::json parse_json(std::string_view bytes) {
    // The reader takes a NUL byte for the end of its input, and would accept a record
    // followed by one and anything after it. No JSON text holds a NUL byte.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        throw CoreError(ErrorKind::metadata_has_nul, {}, std::to_string(nul));
    }
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, at);
        if (length == 0) throw CoreError(ErrorKind::metadata_not_utf8);
        at += length;
    }
    // The library's own words (and the bytes it quotes) are never shown: only where the
    // text stopped being JSON.
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::parse_error& e) {
        throw CoreError(ErrorKind::metadata_not_json, {}, std::to_string(e.byte));
    } catch (const nlohmann::json::exception&) {
        throw CoreError(ErrorKind::metadata_not_json, {}, std::to_string(bytes.size()));
    }
}

}  // namespace

StoredMetadata StoredMetadata::parse(std::string_view bytes) {
    const nlohmann::json record = parse_json(bytes);
    StoredMetadata read;
    read.object_ = record.is_object();
    if (!read.object_) return read;
    if (auto it = record.find("compressed"); it != record.end())
        read.compressed_ = json_truthy(*it);
    auto it = record.find("original_name");
    if (it == record.end()) return read;
    if (!it->is_string()) {
        read.name_error_ = Failure{.kind = ErrorKind::stored_name_not_string};
        return read;
    }
    const std::string& stored = it->get_ref<const std::string&>();
    // The name lies outside the tag: keep only its last component, so that no stored
    // name can reach outside the container's folder. On POSIX only "/" separates.
    std::size_t slash = stored.rfind('/');
    std::string name = slash == std::string::npos ? stored : stored.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        read.name_error_ = Failure{.kind = ErrorKind::stored_name_unusable, .detail = name};
    } else if (name.find('\0') != std::string::npos) {
        read.name_error_ = Failure{.kind = ErrorKind::stored_name_has_nul};
    } else {
        read.name_ = std::move(name);
    }
    return read;
}

bool StoredMetadata::compressed() const {
    if (!object_) throw CoreError(ErrorKind::metadata_not_object);
    return compressed_;
}

std::optional<std::string> StoredMetadata::file_name() const {
    if (name_error_) throw CoreError(*name_error_);
    return name_;
}

}  // namespace ostrivan::core
