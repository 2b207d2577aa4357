#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace playqrt {

// Runs the program for the arguments after its name, writing console lines
// to `console` (to `diverted` when a recording's target is standard output),
// and returns the exit code.
int RunProgram(const std::vector<std::string>& args, std::ostream& console, std::ostream& diverted);

}  // namespace playqrt
