#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace playqrt {

// The line for an allocation that failed, in any mode; the exit code is 1.
inline constexpr std::string_view OutOfMemoryMessage = "?Out Of Memory  ERROR";

// Runs the program for the arguments after its name, writing console lines
// to `console` (to `diverted` when a recording's target is standard output),
// and returns the exit code.
int RunProgram(const std::vector<std::string>& args, std::ostream& console, std::ostream& diverted);

}  // namespace playqrt
