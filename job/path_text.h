#pragma once
// Lossless conversion between file-system byte strings and Qt text.
//
// Linux file names are arbitrary bytes. Valid UTF-8 maps to the same characters; each
// byte that is not part of valid UTF-8 maps to a lone surrogate U+DC80..U+DCFF and
// back, so a name read from the disk or typed on the command line survives the trip
// through QString unchanged and never turns into the name of another file.

#include <QString>

#include <string>
#include <string_view>

#include "core/crypto/secure_bytes.h"

namespace ostrivan {

/// Decodes file-system bytes (or a message holding them) into text.
[[nodiscard]] QString text_from_native(std::string_view bytes);

/// Encodes text back into the bytes it came from (UTF-8 for ordinary text).
[[nodiscard]] std::string native_from_text(const QString& text);

/// The same bytes as native_from_text, for a secret (a password): encoded straight into
/// memory that wipes itself, with no copy made anywhere else on the way.
[[nodiscard]] core::SecureBytes secret_from_text(const QString& text);

}  // namespace ostrivan
