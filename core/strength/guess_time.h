#pragma once
// How long a password holds against an attacker who guesses it at the container's key
// cost: zxcvbn's count of the guesses before it, at the rate assumed below.

#include <cstdint>
#include <optional>
#include <span>

#include "core/base/cautions.h"
#include "core/base/mode.h"
#include "core/crypto/pbkdf2.h"

namespace ostrivan::core {

// The attacker assumed: a rig of ATTACKER_GPUS current GPUs, each guessing at the rate
// measured by a published benchmark of a GPU password cracker for PBKDF2-HMAC-SHA256
// (an RTX 5090: 11 157.2 thousand guesses per second at 999 iterations; README.md,
// "The attacker assumed"). A guess costs one PBKDF2 of PBKDF2_ITERATIONS, and the rate
// falls in proportion to the iterations.
inline constexpr double BENCHMARK_GUESSES_PER_SECOND = 11'157'200.0;
inline constexpr double BENCHMARK_ITERATIONS = 999.0;
inline constexpr double ATTACKER_GPUS = 8.0;
inline constexpr double ATTACKER_GUESSES_PER_SECOND =
    ATTACKER_GPUS * BENCHMARK_GUESSES_PER_SECOND * BENCHMARK_ITERATIONS / PBKDF2_ITERATIONS;

/// Passwords that come this early in the attacker's order are among the most common.
inline constexpr double MOST_COMMON_GUESSES = 10'000.0;

/// zxcvbn's estimate of how many guesses an attacker makes until `password` (its bytes,
/// UTF-8) is among them; at least 1. The bytes are read where they are, and every copy
/// made on the way is wiped. A NUL byte ends the password for the estimate, which then
/// holds for its first part: shorter, never longer, than the whole would take.
[[nodiscard]] double password_guesses(std::span<const std::uint8_t> password);

/// The time `guesses` take at ATTACKER_GUESSES_PER_SECOND, in the band it is shown in.
/// zxcvbn's count is its estimate of the guesses needed (a listed word's rank in its
/// list), so the time is the count over the rate, as zxcvbn's own times are, not half.
[[nodiscard]] GuessTime guess_time(double guesses);

/// guess_time(password_guesses(password)).
[[nodiscard]] GuessTime estimate_guess_time(std::span<const std::uint8_t> password);

/// Whether the estimate is under a day: the front ends warn of such a password.
[[nodiscard]] bool falls_within_a_day(const GuessTime& time);

/// What both front ends tell of before a run of `mode` with `password`: the estimate of
/// an encryption password that falls within a day, nothing otherwise (a password that
/// holds longer, or a decryption's, which is the container's and no longer chosen).
[[nodiscard]] std::optional<GuessTime> guessing_risk(Mode mode,
                                                     std::span<const std::uint8_t> password);

}  // namespace ostrivan::core
