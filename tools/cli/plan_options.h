#pragma once

// The options of a song's render plan, which the clients take alike:
// --repeat, --fade, --length and --mute. Each reads its value and returns
// the usage error, empty when the value was taken.

#include <optional>
#include <string>

namespace qrtcli {

// A count from 0 up, or -1 for endless.
std::string ParseRepeatOption(const char* text, int* repeat);
// A time from 0 up.
std::string ParseFadeOption(const char* text, double* seconds);
// A time above 0.
std::string ParseLengthOption(const char* text, std::optional<double>* seconds);
// Voice numbers from 1 to 8, such as "1,3,8": bit v of the mask mutes voice
// v + 1.
std::string ParseMuteOption(const char* text, unsigned* mask);

}  // namespace qrtcli
