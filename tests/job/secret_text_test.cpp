// The desktop's password reaches the job as text and is converted into its bytes once:
// straight into memory that wipes itself, leaving no copy behind in memory that was
// freed without being wiped.

#include <string>
#include <vector>

#include "heap_scan.h"
#include "job/job_support.h"

namespace ostrivan::testing {
namespace {

TEST(SecretText, PasswordTextBecomesItsBytesInWipingMemoryAndNowhereElse) {
    if (!HEAP_SCAN_WORKS) GTEST_SKIP() << "the sanitizers' allocators hide freed blocks";
    // Long enough that a freed block keeps most of it past the allocator's own pointers.
    constexpr std::size_t LENGTH = 300;
    QString password;
    password.reserve(LENGTH);
    for (std::size_t i = 0; i < LENGTH; ++i) password.append(QChar(secret_char(i)));

    const core::SecureBytes secret = secret_from_text(password);
    ASSERT_EQ(secret.size(), LENGTH);
    for (std::size_t i = 0; i < LENGTH; ++i) ASSERT_EQ(secret.data()[i], secret_utf8_byte(i));
    // The middle of the password: the allocator may have overwritten a freed block's start.
    EXPECT_EQ(copies_in_heap(secret_utf8_byte, 64, 200, secret.data(), secret.size()), 0);
}

TEST(SecretText, SameBytesAsTheTextOfAFileName) {
    // Text of every kind the window may hold: escaped bytes, pairs, and lone surrogates
    // outside the escapes, which the toolkit's own encoder replaces.
    const std::u16string units[] = {u"",
                                    u"password",
                                    u"caf\u00E9 \u20AC",
                                    u"\U0001F511 key",
                                    u"caf\xDCE9",
                                    u"\xDCFF",
                                    u"\xD83D",
                                    u"\xD83D\xDC80",
                                    u"\xDC7F\xDD00",
                                    u"a\xDFFF"
                                    u"b\xD800",
                                    u"\xDBFF\xDBFF\xDC80\xDC80",
                                    u"\xDC80\xDCFF\xD800\xDC00"};
    for (const auto& text : units) {
        const QString password(reinterpret_cast<const QChar*>(text.data()),
                               static_cast<qsizetype>(text.size()));
        const std::string bytes = native_from_text(password);
        const core::SecureBytes secret = secret_from_text(password);
        EXPECT_EQ(std::string(secret.span().begin(), secret.span().end()), bytes)
            << password.toStdString();
    }
    // Random texts drawn from the code units that matter to the conversion.
    const char16_t alphabet[] = {u'a',   0x00E9, 0x20AC, 0xD800, 0xDBFF, 0xDC00,
                                 0xDC7F, 0xDC80, 0xDCFF, 0xDD00, 0xDFFF, 0xFFFD};
    const std::string noise = pattern_bytes(12000, 3);
    for (std::size_t start = 0; start + 12 <= noise.size(); start += 12) {
        QString password;
        const std::size_t length = static_cast<unsigned char>(noise[start]) % 12;
        for (std::size_t i = 1; i <= length; ++i) {
            password.append(QChar(alphabet[static_cast<unsigned char>(noise[start + i]) % 12]));
        }
        const core::SecureBytes secret = secret_from_text(password);
        ASSERT_EQ(std::string(secret.span().begin(), secret.span().end()),
                  native_from_text(password));
    }
}

}  // namespace
}  // namespace ostrivan::testing
