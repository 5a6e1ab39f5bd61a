// Secret buffers: in OpenSSL's secure heap when there is one with room, in ordinary
// memory otherwise, with the same bytes either way.

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <string>

#include "core/crypto/secure_bytes.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

TEST(SecureBytes, LivesInTheSecureHeapAndFallsBackQuietlyWhenItIsFull) {
    if (CRYPTO_secure_malloc_initialized() == 0 && CRYPTO_secure_malloc_init(4096, 16) == 0) {
        GTEST_SKIP() << "OpenSSL's secure heap cannot be set up here";
    }
    ERR_clear_error();
    const std::string key_text = "0123456789abcdef0123456789abcdef";
    core::SecureBytes key(key_text);
    EXPECT_TRUE(key.locked());
    core::SecureBytes copy = key;
    EXPECT_TRUE(copy.locked());
    EXPECT_EQ(std::string(copy.span().begin(), copy.span().end()), key_text);

    // Larger than any secure heap this program sets up: ordinary memory, same bytes,
    // and no OpenSSL error left behind to turn up as some later failure's reason.
    const std::string big = pattern_bytes(1 << 20);
    core::SecureBytes large(big);
    EXPECT_FALSE(large.locked());
    EXPECT_EQ(std::string(large.span().begin(), large.span().end()), big);
    EXPECT_EQ(ERR_peek_error(), 0u);

    core::SecureBytes moved = std::move(large);
    EXPECT_TRUE(large.empty());
    EXPECT_EQ(moved.size(), big.size());
}

}  // namespace
}  // namespace ostrivan::testing
