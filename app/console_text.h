/*
 * Holds the usage line printed after the banner.
 */
#pragma once

#include <string>
#include <string_view>

#include "player/banner_text.h"
#include "hostio/cp437_text.h"

namespace playqrt {

inline constexpr std::string_view UsageText = "Syntax: PlayQRT <file.qrt> <wavefile.wav>";

}  // namespace playqrt
