#pragma once
// Known-answer test of the cryptographic primitives against published vectors.

#include <optional>
#include <string>

namespace ostrivan::core {

/// Checks AES-256-CBC (NIST SP 800-38A, F.2.5/F.2.6), HMAC-SHA256 (RFC 4231, case 2)
/// and PBKDF2-HMAC-SHA256 (RFC 7914, section 11, one iteration; the published vector
/// for "password", "salt" and two iterations) through the same calls the container
/// uses. Returns nothing when all agree, otherwise which one failed. Takes a few
/// milliseconds.
[[nodiscard]] std::optional<std::string> run_self_test();

}  // namespace ostrivan::core
