// The start-up known-answer test passes on a correct crypto library.

#include "core/crypto/self_test.h"
#include "support.h"

namespace ostrivan::core {
namespace {

TEST(SelfTest, PublishedVectorsAgree) {
    const auto failure = run_self_test();
    EXPECT_FALSE(failure.has_value()) << *failure;
}

}  // namespace
}  // namespace ostrivan::core
