#pragma once
// The container's metadata record: our fixed-format JSON writer and a reader that
// accepts any valid JSON text.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace ostrivan::core {

/// What encryption writes into the record, in this member order.
struct Metadata {
    std::string version;
    bool compressed = false;
    std::string timestamp;
    std::string original_name;  // UTF-8
};

/// Serialises the record on one line: `{"version": "...", "compressed": false, ...}`.
/// Non-ASCII characters become \uXXXX escapes (surrogate pairs above U+FFFF), so the
/// result is pure ASCII. Throws CoreError when a text is not valid UTF-8.
[[nodiscard]] std::string serialize_metadata(const Metadata& record);

/// Appends the JSON string literal of `utf8` (with quotes) to `out`, escaped as above.
/// Throws CoreError when `utf8` is not valid UTF-8.
void append_json_string(std::string& out, std::string_view utf8);

/// The local date and time as "YYYY-MM-DDTHH:MM:SS.ffffff"; the fraction is left out
/// when the microseconds are zero.
[[nodiscard]] std::string local_timestamp();

/// What decryption takes from a container's record, read once when the container is
/// opened. A record that is no object, or a stored name that cannot be used, fails only
/// when that part is asked for, so that each check keeps its place in the order of checks.
class StoredMetadata {
  public:
    /// Parses the metadata bytes as a JSON text. Throws CoreError
    /// "Invalid metadata - {reason}" when they are not valid UTF-8 JSON.
    [[nodiscard]] static StoredMetadata parse(std::string_view bytes);

    [[nodiscard]] bool is_object() const { return object_; }
    /// The truth of the `compressed` member (JSON truthiness: true, non-zero numbers and
    /// non-empty strings, arrays and objects); throws CoreError when the record is not
    /// an object.
    [[nodiscard]] bool compressed() const;
    /// The file name to restore under, from the `original_name` member: its final path
    /// component. Nothing when the member is absent; throws CoreError when it is not a
    /// string or its final component is unusable (empty, ".", "..", NUL).
    [[nodiscard]] std::optional<std::string> file_name() const;

  private:
    bool object_ = false;
    bool compressed_ = false;
    std::optional<std::string> name_;
    std::optional<Failure> name_error_;  // why the stored name cannot be used
};

}  // namespace ostrivan::core
