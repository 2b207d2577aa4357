#pragma once

// The options of a song's render plan, which both clients take alike:
// --repeat, --fade and --length. Each reads its value and returns the usage
// error, empty when the value was taken.

#include <optional>
#include <string>

namespace qrtcli {

// A count from 0 up, or -1 for endless.
std::string ParseRepeatOption(const char* text, int* repeat);
// A time from 0 up.
std::string ParseFadeOption(const char* text, double* seconds);
// A time above 0.
std::string ParseLengthOption(const char* text, std::optional<double>* seconds);

}  // namespace qrtcli
