// Secure deletion: overwrite in place, then remove; never through a link, never a
// thing that is not a regular file or has other names, and every refusal is a warning.

#include <sys/stat.h>

#include <functional>

#include "core/ops/secure_delete.h"
#include "core_support.h"

namespace ostrivan::testing {
namespace {

using Report = std::pair<int, std::string>;

TEST(SecureDelete, OverwritesTheFileInPlaceThenRemovesIt) {
    for (std::size_t size : {0u, 1u, 4096u, (2u << 20) + 3}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string data = pattern_bytes(size);
        write_file(dir / "victim", data);
        // An open descriptor keeps the removed file's blocks readable: it shows what
        // happened to them.
        std::ifstream witness(dir / "victim", std::ios::binary);
        RecordingContext rc;
        core::secure_delete(rc.context, core::FileLocation::of_path(dir / "victim"));
        EXPECT_TRUE(rc.reports.empty());
        EXPECT_TRUE(list_names(dir.path()).empty());
        const std::string after{std::istreambuf_iterator<char>(witness),
                                std::istreambuf_iterator<char>()};
        EXPECT_EQ(after.size(), size) << "the file was truncated or extended";
        if (size > 0) {
            EXPECT_FALSE(after == data) << "the data was not overwritten";
        }
    }
}

struct Refusal {
    const char* label;
    std::function<void(const TempDir& dir)> make;  // creates "thing" in dir
};

TEST(SecureDelete, RefusesWhatIsNotARegularFileAndWarns) {
    const Refusal cases[] = {
        {"missing file", [](const TempDir&) {}},
        {"link to a file",
         [](const TempDir& d) { fs::create_symlink(d / "target.txt", d / "thing"); }},
        {"folder", [](const TempDir& d) { fs::create_directory(d / "thing"); }},
        {"FIFO", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "thing").c_str(), 0600), 0); }},
        // The other name would lose its data too.
        {"file with another hard link",
         [](const TempDir& d) { fs::create_hard_link(d / "target.txt", d / "thing"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir / "target.txt", "target");
        c.make(dir);
        const auto before = list_names(dir.path());
        RecordingContext rc;
        core::secure_delete(rc.context, core::FileLocation::of_path(dir / "thing"));
        EXPECT_EQ(rc.reports,
                  (std::vector<Report>{{0, "Warning: Could not securely delete thing"}}));
        EXPECT_EQ(list_names(dir.path()), before);
        EXPECT_EQ(read_file(dir / "target.txt"), "target");
    }
}

}  // namespace
}  // namespace ostrivan::testing
