#pragma once
// The direction of a run.

namespace ostrivan::core {

enum class Mode { encrypt, decrypt };

}  // namespace ostrivan::core
