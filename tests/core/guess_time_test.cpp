// How long a password holds against guessing: zxcvbn's count at the assumed attacker's
// rate, in the bands the front ends show, and no copy of the password left behind.

#include <cstring>
#include <string>
#include <string_view>

#include "core/base/messages.h"
#include "core/crypto/secure_bytes.h"
#include "core/strength/guess_time.h"
#include "heap_scan.h"
#include "support.h"

namespace ostrivan::testing {
namespace {

using core::GuessBand;

core::GuessTime estimate(std::string_view password) {
    const core::SecureBytes bytes(password);
    return core::estimate_guess_time(bytes.span());
}

TEST(GuessTime, PasswordsFallInTheirBands) {
    struct Case {
        const char* password;
        GuessBand band;
    };
    const Case cases[] = {
        {"", GuessBand::most_common},
        {"password123", GuessBand::most_common},       // a common word with digits
        {"P@ssword1", GuessBand::most_common},         // "Strong" by character classes
        {"Password1234567!", GuessBand::most_common},  // "Very Strong" by character classes
        {"qwertyuiop", GuessBand::most_common},        // a keyboard walk
        {"1qaz2wsx", GuessBand::most_common},          // a walk down the keyboard's columns
        {"correcthorse", GuessBand::seconds},          // two common words
        {"purple42dog", GuessBand::minutes},
        {"correcthorsebattery", GuessBand::hours},
        {"kx8Bq2", GuessBand::hours},  // six random characters
        {"fQ2w9Lx", GuessBand::days},  // seven
        {"Gz7q!pM", GuessBand::months},
        {"Tr0ub4dor&3", GuessBand::years},  // a word disguised with substitutions
        {"correct horse battery staple", GuessBand::centuries},
        {"aB3$xY9!kL2@mN5#pQ8&rT1*", GuessBand::centuries},  // 24 drawn by the generator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const core::GuessTime time = estimate(c.password);
        EXPECT_EQ(time.band, c.band) << core::guess_time_text(time);
    }
}

TEST(GuessTime, UnderADayWhenEncryptingIsWhatBothFrontEndsTellOf) {
    // Passwords on either side of the line a day draws, in both directions: a
    // decryption's password is the container's, and nothing is told of it.
    struct Case {
        const char* password;
        bool within_a_day;
    };
    for (const Case& c : {Case{"kx8Bq2", true}, Case{"", true}, Case{"P@ssword1", true},
                          Case{"fQ2w9Lx", false}, Case{"aB3$xY9!kL2@mN5#pQ8&rT1*", false}}) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(core::falls_within_a_day(estimate(c.password)), c.within_a_day);
        const core::SecureBytes bytes{std::string_view(c.password)};
        const auto risk = core::guessing_risk(core::Mode::encrypt, bytes.span());
        EXPECT_EQ(risk.has_value(), c.within_a_day);
        if (risk) {
            EXPECT_EQ(risk->band, estimate(c.password).band);
        }
        EXPECT_FALSE(core::guessing_risk(core::Mode::decrypt, bytes.span()).has_value());
    }
}

TEST(GuessTime, BandsAndTheirCountsFromTheNumberOfGuesses) {
    constexpr double RATE = core::ATTACKER_GUESSES_PER_SECOND;
    constexpr double DAY = 86400;
    constexpr double YEAR = 365.25 * DAY;
    struct Case {
        double guesses;
        GuessBand band;
        std::int64_t count;
        const char* text;
    };
    const Case cases[] = {
        {1, GuessBand::most_common, 0, "Among the most common passwords: guessed at once"},
        {9999, GuessBand::most_common, 0, "Among the most common passwords: guessed at once"},
        {10000, GuessBand::under_a_second, 0, "Guessed in under a second"},
        {RATE * 0.99, GuessBand::under_a_second, 0, "Guessed in under a second"},
        {RATE * 1, GuessBand::seconds, 1, "About 1 second to guess"},
        {RATE * 59.4, GuessBand::seconds, 59, "About 59 seconds to guess"},
        // Rounded within its band, never up into the next.
        {RATE * 59.6, GuessBand::seconds, 60, "About 60 seconds to guess"},
        {RATE * 60, GuessBand::minutes, 1, "About 1 minute to guess"},
        {RATE * 3 * 3600, GuessBand::hours, 3, "About 3 hours to guess"},
        {RATE * (DAY - 1), GuessBand::hours, 24, "About 24 hours to guess"},
        {RATE * DAY, GuessBand::days, 1, "About 1 day to guess"},
        {RATE * 45 * DAY, GuessBand::months, 1, "About 1 month to guess"},
        {RATE * YEAR, GuessBand::years, 1, "About 1 year to guess"},
        {RATE * 99.4 * YEAR, GuessBand::years, 99, "About 99 years to guess"},
        {RATE * 100 * YEAR, GuessBand::centuries, 0, "Centuries to guess"},
        {1e300, GuessBand::centuries, 0, "Centuries to guess"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const core::GuessTime time = core::guess_time(c.guesses);
        EXPECT_EQ(time.band, c.band);
        EXPECT_EQ(time.count, c.count);
        EXPECT_EQ(core::guess_time_text(time), c.text);
        EXPECT_EQ(core::falls_within_a_day(time), c.guesses < RATE * DAY);
    }
    // The console's warning and the window's question say the same of the password.
    const core::GuessTime three_hours = core::guess_time(RATE * 3 * 3600);
    EXPECT_EQ(core::weak_password_warning(three_hours),
              "warning: this password would fall to a guessing attack in under a day (about 3 "
              "hours to guess)");
    EXPECT_EQ(core::guessing_risk_question(three_hours),
              "This password would fall to a guessing attack in under a day (about 3 hours to "
              "guess). Use it anyway?");
    EXPECT_EQ(core::guessing_risk_question(core::guess_time(1)),
              "This password would fall to a guessing attack in under a day (among the most "
              "common passwords: guessed at once). Use it anyway?");
}

TEST(GuessTime, TheAttackerGuessesAtTheBenchmarkRateScaledToTheKeyCost) {
    // 8 GPUs at 11 157.2 thousand guesses per second each for 999 iterations: a hundred
    // times fewer for the container's 100 000, a little over 111 thousand each.
    EXPECT_NEAR(core::ATTACKER_GUESSES_PER_SECOND, 891'683.4, 0.1);
}

TEST(GuessTime, PasswordIsReadWhereItIsAndLeftNowhereElse) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed blocks where this does not look";
#endif
    // Letters, digits and signs, never written down whole in the test (which would be a
    // copy); long enough that a freed block keeps most of it past the allocator's own
    // pointers.
    const auto password_char = [](std::size_t i) {
        return static_cast<std::uint8_t>('!' + (i * 37 + i / 7) % 90);
    };
    struct Case {
        std::size_t length, from, size;  // the part looked for: past the allocator's pointers
    };
    // A long password, and one of the length people type, whose copies would fit the
    // allocator's smallest blocks.
    for (const Case c : {Case{300, 64, 200}, Case{20, 4, 12}}) {
        SCOPED_TRACE(c.length);
        core::SecureBytes password(c.length);
        for (std::size_t i = 0; i < c.length; ++i) password.data()[i] = password_char(i);
        const core::GuessTime time = core::estimate_guess_time(password.span());
        EXPECT_EQ(time.band, GuessBand::centuries);
        EXPECT_EQ(copies_in_heap(password_char, c.from, c.size, password.data(), password.size()),
                  0);
    }
}

}  // namespace
}  // namespace ostrivan::testing
