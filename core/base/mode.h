#pragma once
// The direction of a run, or a check alone.

namespace ostrivan::core {

/// What a run does with each file: encrypt it, decrypt a container, or verify a
/// container (every check of decryption, writing nothing).
enum class Mode { encrypt, decrypt, verify };

}  // namespace ostrivan::core
