// Stored names with control characters. Every byte other than NUL and "/" is legal in
// a Linux file name, so such a name is restored under exactly the bytes it decodes to
// (which is what a listing of the folder then shows); a NUL, or JSON that does not
// decode to text, is refused with a clear message and nothing is written; so is a name
// longer than the file system allows.

#include <algorithm>

#include "fault_support.h"

namespace ostrivan::testing {
namespace {

struct StoredName {
    std::string json;      // the original_name member as written in the record
    std::string restored;  // the exact bytes of the restored file's name; "" when refused
    std::string refusal;   // the start of the error text when refused
};

TEST(StoredName, ControlCharactersAreKeptExactlyNulIsRefused) {
    const StoredName cases[] = {
        {R"("line\nbreak")", "line\nbreak", ""},
        {R"("cr\rreturn")", "cr\rreturn", ""},
        {R"("tab\there")", "tab\there", ""},
        {R"("esc\u001b[31mred")", "esc\x1b[31mred", ""},
        {R"("bell\u0007")", "bell\x07", ""},
        {R"("del\u007f")", "del\x7f", ""},
        {R"("next\u0085line")", "next\xc2\x85line", ""},
        {R"("gnp\u202e.exe")", "gnp\xe2\x80\xae.exe", ""},
        {R"("folder/\nname")", "\nname", ""},
        {R"("-rf")", "-rf", ""},
        {R"(" ")", " ", ""},
        {R"("a\u0000b")", "", "Invalid stored file name - it contains a NUL character"},
        {R"("\u0000")", "", "Invalid stored file name - it contains a NUL character"},
        {R"("\udc80")", "", "Invalid metadata - "},
        {'"' + std::string(255, 'x') + '"', std::string(255, 'x'), ""},
        {'"' + std::string(256, 'x') + '"', "",
         "Invalid stored file name - it is longer than a file name can be here"},
    };
    TempDir made;
    write_file(made / "c", "payload");
    Recorder maker;
    ASSERT_TRUE(encrypt_path(maker.context, made / "c"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        TempDir dir;
        fs::copy_file(made / "c.enc", dir / "c.enc");
        set_metadata(
            dir / "c.enc",
            R"({"version": "2.0.0", "compressed": false, "original_name": )" + c.json + "}");

        Recorder rec;
        const bool restored = decrypt_path(rec.context, dir / "c.enc");
        std::vector<std::string> expected{"c.enc"};
        if (c.refusal.empty()) {
            EXPECT_TRUE(restored);
            EXPECT_EQ(rec.reports, Reports{});
            expected.push_back(c.restored);
            EXPECT_EQ(read_file(dir / c.restored), "payload");
        } else {
            EXPECT_FALSE(restored);
            ASSERT_EQ(rec.reports.size(), 1u);
            EXPECT_EQ(rec.reports[0].second.rfind("Error decrypting c.enc: " + c.refusal, 0), 0u)
                << rec.reports[0].second;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_names(dir.path()), expected) << "at most one new name, byte for byte";
    }
}

}  // namespace
}  // namespace ostrivan::testing
