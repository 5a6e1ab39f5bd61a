#include "app/secret_memory.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include "core/crypto/secure_bytes.h"

namespace ostrivan {
namespace {

// Room for the password and a few keys at a time, with space to spare; a small heap
// fits within the usual limit on locked memory (64 KiB on older systems).
constexpr std::size_t SECURE_HEAP_SIZE = 32 * 1024;
constexpr std::size_t SECURE_HEAP_MIN_BLOCK = 16;

}  // namespace

void protect_secret_memory() {
    const struct rlimit no_core { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &no_core);
    // Also keeps other processes of the same user from reading this one's memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    [[maybe_unused]] const bool locked =
        core::set_up_secure_heap(SECURE_HEAP_SIZE, SECURE_HEAP_MIN_BLOCK);
}

}  // namespace ostrivan
