// Arbitrary bytes as a container: the reader must fail cleanly on everything.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrivan::fuzz::check_decryption(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
