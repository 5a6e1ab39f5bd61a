// Runs the container test-vector kit (tests/vectors) through the decryption: each
// container beside a "<container>.txt" that states the password and the outcome.

#include <filesystem>
#include <string>

#include "core/core_support.h"
#include "core/ops/decrypt.h"
#include "core/vectors_support.h"

namespace ostrivan::testing {
namespace {

TEST(Vectors, EveryCaseOfTheKitDecryptsAsStated) {
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(VECTORS)) {
        if (entry.path().extension() != ".txt") continue;
        ++cases;
        const auto expect = read_descriptor(entry.path());
        const std::string container = entry.path().stem().string();
        SCOPED_TRACE(container + ": " + expect.at("shows"));
        TempDir dir;
        fs::copy_file(VECTORS / container, dir.path() / container);
        RecordingContext rc(expect.at("password"));
        const bool ok = decrypt_path(rc.context, dir / container);

        std::vector<std::string> names = list_names(dir.path());
        std::erase(names, container);
        if (expect.at("outcome") == "restored") {
            ASSERT_TRUE(ok) << (rc.reports.empty() ? "" : rc.reports[0].second);
            ASSERT_EQ(names, std::vector<std::string>{expect.at("name")});
            EXPECT_EQ(sha256_hex(read_file(dir / names[0])), expect.at("sha256"));
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(names.empty()) << "left " << names.size() << " file(s) behind";
        ASSERT_EQ(rc.reports.size(), 1u);
        const std::string prefix = "Error decrypting " + container + ": ";
        if (expect.count("message")) {
            EXPECT_EQ(rc.reports[0].second, prefix + expect.at("message"));
        } else {
            EXPECT_EQ(rc.reports[0].second.rfind(prefix + expect.at("message-prefix"), 0), 0u)
                << rc.reports[0].second;
        }
    }
    EXPECT_GT(cases, 0) << "no vectors found in " << VECTORS;
}

}  // namespace
}  // namespace ostrivan::testing
