#pragma once

// The number forms the command-line clients' options take, nothing else: no
// sign (but the '-' of a range that goes below 0), no spaces, no
// hexadecimal, no exponent, no "inf" or "nan", so that a typo never turns
// into a surprising value and every client reads a number alike.

#include <string_view>

namespace qrtcli {

// A whole number: decimal digits, with a leading '-' only when `low` is
// below 0, within [low, high].
bool ParseWholeNumber(std::string_view text, long low, long high, long* out);

// Digits with an optional fraction: "90", "2.5" (not ".5" or "5.").
bool ParseDecimal(std::string_view text, double* out);

// A time: seconds as a decimal ("90", "2.5"), or minutes and seconds
// ("1:30", "1:30.25", seconds below 60), within [0, high].
bool ParseTime(std::string_view text, double high, double* out);

// The longest time an option takes: ten days. Longer is surely a typo, and
// the sample counts of any length up to it fit every calculation with room
// to spare.
inline constexpr double kMaxSeconds = 10 * 24 * 3600;

}  // namespace qrtcli
