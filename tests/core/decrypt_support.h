#pragma once
// Decrypting a crafted container in a fresh folder: either its one error, with nothing
// left beside it, or the bytes it restored.

#include <optional>
#include <string>

#include "core/ops/decrypt.h"
#include "core_support.h"

namespace ostrivan::testing {

struct Rejection {
    std::string label;
    std::string container;
    std::string message;          // after "Error decrypting case.enc: "
    bool reason_follows = false;  // the message is a prefix followed by a reason text
    std::string password = "correct horse";
};

/// Decrypts the case's container and expects exactly its error, the container unchanged
/// and no other file (output or temporary) in the folder.
inline void expect_rejected(const Rejection& r) {
    SCOPED_TRACE(r.label);
    TempDir dir;
    const std::string path = dir / "case.enc";
    write_file(path, r.container);
    RecordingContext rc(r.password);
    EXPECT_FALSE(decrypt_path(rc.context, path));
    ASSERT_EQ(rc.reports.size(), 1u);
    EXPECT_EQ(rc.reports[0].first, 0);
    const std::string expected = "Error decrypting case.enc: " + r.message;
    const std::string& got = rc.reports[0].second;
    if (r.reason_follows) {
        EXPECT_EQ(got.substr(0, expected.size()), expected);
        EXPECT_GT(got.size(), expected.size()) << "no reason text in: " << got;
    } else {
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"case.enc"});
    EXPECT_EQ(read_file(path), r.container);
}

/// Decrypts `container` saved as case.enc in a fresh folder and returns the content of
/// the one file that appeared; nothing when decryption failed.
inline std::optional<std::string> restored(const std::string& container) {
    TempDir dir;
    write_file(dir / "case.enc", container);
    RecordingContext rc;
    const bool ok = decrypt_path(rc.context, dir / "case.enc");
    EXPECT_EQ(ok, rc.reports.empty()) << (rc.reports.empty() ? "" : rc.reports[0].second);
    auto names = list_names(dir.path());
    std::erase(names, "case.enc");
    if (!ok || names.size() != 1) return std::nullopt;
    return read_file(dir / names[0]);
}

}  // namespace ostrivan::testing
