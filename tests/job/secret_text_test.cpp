// The desktop's password reaches the job as text and is converted into its bytes once:
// straight into memory that wipes itself, leaving no copy behind in memory that was
// freed without being wiped.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job/job_support.h"

namespace ostrivan::testing {
namespace {

/// A character of the test password: ASCII, so that its UTF-8 bytes are its characters,
/// and never written down as 8-bit text anywhere in the test (which would be a copy).
char16_t password_char(std::size_t i) {
    return static_cast<char16_t>('!' + (i * 37 + i / 7) % 90);
}

/// Counts the places in the process's heap memory, outside [skip, skip + skip_size),
/// where `size` bytes equal password_char(from), password_char(from + 1), ... Allocates
/// nothing while it looks, so that it reuses no freed block it is looking at.
int copies_in_heap(std::size_t from, std::size_t size, const std::uint8_t* skip,
                   std::size_t skip_size) {
    static char maps[1 << 16];
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t length = 0;
    for (ssize_t n; (n = ::read(fd, maps + length, sizeof maps - 1 - length)) > 0;) {
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    maps[length] = '\0';
    int found = 0;
    for (char* line = maps; *line != '\0';) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) *end = '\0';
        unsigned long low = 0, high = 0;
        char perms[5] = {};
        int path_at = 0;
        // The heap, and anonymous writable mappings (large allocations, other arenas).
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &low, &high, perms, &path_at) >= 3 &&
            perms[0] == 'r' && perms[1] == 'w' &&
            (line[path_at] == '\0' || std::strcmp(line + path_at, "[heap]") == 0) &&
            high - low <= (256ul << 20)) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(low);
            const auto* stop = reinterpret_cast<const std::uint8_t*>(high) - size;
            for (; p <= stop; ++p) {
                if (*p != password_char(from)) continue;
                std::size_t k = 1;
                while (k < size && p[k] == password_char(from + k)) ++k;
                if (k == size && (p < skip || p >= skip + skip_size)) ++found;
            }
        }
        if (end == nullptr) break;
        line = end + 1;
    }
    return found;
}

TEST(SecretText, PasswordTextBecomesItsBytesInWipingMemoryAndNowhereElse) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed blocks where this does not look";
#endif
    // Long enough that a freed block keeps most of it past the allocator's own pointers.
    constexpr std::size_t LENGTH = 300;
    QString password;
    password.reserve(LENGTH);
    for (std::size_t i = 0; i < LENGTH; ++i) password.append(QChar(password_char(i)));

    const core::SecureBytes secret = secret_from_text(password);
    ASSERT_EQ(secret.size(), LENGTH);
    for (std::size_t i = 0; i < LENGTH; ++i) ASSERT_EQ(secret.data()[i], password_char(i));
    // The middle of the password: the allocator may have overwritten a freed block's start.
    EXPECT_EQ(copies_in_heap(64, 200, secret.data(), secret.size()), 0);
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
