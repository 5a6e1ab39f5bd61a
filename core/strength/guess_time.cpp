#include "core/strength/guess_time.h"

#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/crypto/secure_bytes.h"

namespace ostrivan::core {
namespace {

constexpr double MINUTE = 60;
constexpr double HOUR = 60 * MINUTE;
constexpr double DAY = 24 * HOUR;
constexpr double YEAR = 365.25 * DAY;
constexpr double MONTH = YEAR / 12;
constexpr double CENTURY = 100 * YEAR;

}  // namespace

double password_guesses(std::span<const std::uint8_t> password) {
    // The library takes a NUL-terminated string: that form is made in memory that wipes
    // itself. Asked for no match details, it keeps nothing of the password (measured by
    // the tests, which look for copies in freed memory).
    SecureBytes text(password.size() + 1);
    if (!password.empty()) std::memcpy(text.data(), password.data(), password.size());
    const double bits = ZxcvbnMatch(reinterpret_cast<const char*>(text.data()), nullptr, nullptr);
    return std::max(1.0, std::exp2(bits));
}

GuessTime guess_time(double guesses) {
    const double seconds = guesses / ATTACKER_GUESSES_PER_SECOND;
    GuessTime time;
    time.seconds = seconds;
    struct Unit {
        double below;  // the band holds times under this
        GuessBand band;
        double size;
    };
    static constexpr Unit units[] = {
        {1, GuessBand::under_a_second, 0},  {MINUTE, GuessBand::seconds, 1},
        {HOUR, GuessBand::minutes, MINUTE}, {DAY, GuessBand::hours, HOUR},
        {MONTH, GuessBand::days, DAY},      {YEAR, GuessBand::months, MONTH},
        {CENTURY, GuessBand::years, YEAR}};
    if (guesses < MOST_COMMON_GUESSES) {
        time.band = GuessBand::most_common;
        return time;
    }
    for (const Unit& unit : units) {
        if (seconds < unit.below) {
            time.band = unit.band;
            // Rounded within the band, never into the next one: "About 24 hours" stays
            // under a day, as the warning that names it says.
            if (unit.size > 0) {
                time.count = std::max<std::int64_t>(1, std::llround(seconds / unit.size));
            }
            return time;
        }
    }
    time.band = GuessBand::centuries;
    return time;
}

GuessTime estimate_guess_time(std::span<const std::uint8_t> password) {
    return guess_time(password_guesses(password));
}

bool falls_within_a_day(const GuessTime& time) {
    return time.seconds < DAY;
}

std::optional<GuessTime> guessing_risk(Mode mode, std::span<const std::uint8_t> password) {
    if (mode != Mode::encrypt) return std::nullopt;
    const GuessTime time = estimate_guess_time(password);
    if (!falls_within_a_day(time)) return std::nullopt;
    return time;
}

}  // namespace ostrivan::core
