#pragma once

#include <string_view>

namespace playqrt {

// The title line: exactly 80 code page 437 characters, blocks and shades
// framing the title and tagline. The usage text prints it on the console and
// the player shows it at the top of its screen.
std::string_view BannerText();

}  // namespace playqrt
