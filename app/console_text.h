#pragma once

#include <string>
#include <string_view>

#include "player/banner_text.h"

namespace playqrt {

inline constexpr std::string_view UsageText = "Syntax: PlayQRT <file.qrt> <wavefile.wav>";

// Console lines are UTF-8 here; the screen keeps code page 437. Turns the
// code page 437 characters of a text into their Unicode twins.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace playqrt
