// File names are bytes; the job carries them as text. Every byte string must come back
// unchanged, and valid UTF-8 must read as the characters it spells.

#include <string>
#include <vector>

#include "job/job_support.h"

namespace ostrivan::testing {
namespace {

QString utf16(const std::u16string& units) {
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

struct TextCase {
    const char* name;
    std::string bytes;
    std::u16string text;  // what the bytes must read as
};

TEST(PathText, BytesMapToTextAndBack) {
    const std::vector<TextCase> cases = {
        {"empty", "", u""},
        {"ascii with a NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"pair whose low half looks like an escape", "\xF0\x90\x82\x80", u"\U00010080"},
        {"latin-1", "caf\xE9", u"caf\xDCE9"},
        {"byte FF", "\xFF", u"\xDCFF"},
        {"lone continuation", "\x80", u"\xDC80"},
        {"continuations", "\xBF\xBF", u"\xDCBF\xDCBF"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"overlong C1", "\xC1\xBF", u"\xDCC1\xDCBF"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", u"\xDCF0\xDC80\xDC80\xDCAF"},
        {"high surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"escape surrogate spelled in UTF-8", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"surrogate pair spelled in UTF-8", "\xED\xA0\xBD\xED\xB8\x80",
         u"\xDCED\xDCA0\xDCBD\xDCED\xDCB8\xDC80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"lead F5", "\xF5\x80", u"\xDCF5\xDC80"},
        {"truncated three-byte then text", "\xE2\x82z", u"\xDCE2\xDC82z"},
        {"truncated four-byte at the end", "\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98"},
        {"four-byte then a stray continuation", "\xF0\x9F\x98\x80\xBF", u"\U0001F600\xDCBF"},
        {"stray byte between characters", "\xC3\xA9\xFE\xC3\xA9", u"\u00E9\xDCFE\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = text_from_native(c.bytes);
        EXPECT_EQ(text, utf16(c.text));
        EXPECT_EQ(native_from_text(text), c.bytes);
    }
}

TEST(PathText, ValidUtf8ReadsAsItsCharacters) {
    for (const char* bytes : {"plain.txt", "Пароль", "日本語.txt", "\xF0\x9F\x94\x91 key",
                              "a\xC2\x80z", "\xEF\xBF\xBD"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(text_from_native(bytes), QString::fromUtf8(bytes));
        EXPECT_EQ(native_from_text(QString::fromUtf8(bytes)), bytes);
    }
}

TEST(PathText, ArbitraryBytesSurviveTheRoundTrip) {
    // Random short strings drawn mostly from the bytes that matter to UTF-8.
    const std::string alphabet =
        "a/\x80\x8F\x90\x9F\xA0\xBF\xC0\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF";
    std::string noise = pattern_bytes(20000, 7);
    for (std::size_t start = 0; start + 20 <= noise.size(); start += 20) {
        std::string bytes;
        const std::size_t length = static_cast<unsigned char>(noise[start]) % 20;
        for (std::size_t i = 1; i <= length; ++i) {
            bytes += alphabet[static_cast<unsigned char>(noise[start + i]) % alphabet.size()];
        }
        ASSERT_EQ(native_from_text(text_from_native(bytes)), bytes);
    }
}

}  // namespace
}  // namespace ostrivan::testing
