#include "core/metadata.h"

#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/error.h"

namespace ostrivan::core {
namespace {

/// Decodes one UTF-8 sequence at `text[i]`, advancing `i`; throws on malformed input.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    auto invalid = [] { return CoreError("file name is not valid UTF-8"); };
    auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t extra = (lead >> 5) == 0x6    ? 1
                        : (lead >> 4) == 0xE  ? 2
                        : (lead >> 3) == 0x1E ? 3
                                              : 0;
    if (extra == 0 || text.size() - i <= extra) throw invalid();
    char32_t cp = lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        auto b = static_cast<std::uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) throw invalid();
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw invalid();
    i += extra + 1;
    return cp;
}

void append_u_escape(std::string& out, unsigned unit) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    out += buffer;
}

}  // namespace

void append_json_string(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = next_code_point(utf8, i);
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (cp >= 0x20 && cp <= 0x7E) {
                    out += static_cast<char>(cp);
                } else if (cp > 0xFFFF) {
                    char32_t v = cp - 0x10000;
                    append_u_escape(out, 0xD800 + (v >> 10));
                    append_u_escape(out, 0xDC00 + (v & 0x3FF));
                } else {
                    append_u_escape(out, cp);
                }
        }
    }
    out += '"';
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

nlohmann::json parse_metadata(std::string_view bytes) {
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw CoreError(std::string("Invalid metadata - ") + e.what());
    }
}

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

bool metadata_compressed(const nlohmann::json& record) {
    if (!record.is_object()) throw CoreError("Invalid metadata - not a JSON object");
    auto it = record.find("compressed");
    return it != record.end() && json_truthy(*it);
}

std::optional<std::string> stored_file_name(const nlohmann::json& record) {
    auto it = record.find("original_name");
    if (it == record.end()) return std::nullopt;
    if (!it->is_string()) throw CoreError("Invalid stored file name - not a string");
    const std::string& stored = it->get_ref<const std::string&>();
    // The name lies outside the tag: keep only its last component, so that no stored
    // name can reach outside the container's folder. On POSIX only "/" separates.
    std::size_t slash = stored.rfind('/');
    std::string name = slash == std::string::npos ? stored : stored.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        throw CoreError("Invalid stored file name - \"" + name + "\" cannot be a file name");
    }
    if (name.find('\0') != std::string::npos) {
        throw CoreError("Invalid stored file name - it contains a NUL character");
    }
    return name;
}

}  // namespace ostrivan::core
