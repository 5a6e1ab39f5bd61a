// Mutated valid containers whose tag is recomputed, so that every input reaches the
// decryption, unpadding, decompression and naming steps.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrivan::fuzz;
    check_decryption(with_valid_tag(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
