#pragma once

// The program's arguments as UTF-8, whatever the system hands over: the
// bytes of argv here; on Windows the wide command line (argv there is in the
// ANSI code page, which cannot hold most names).

#include <string>
#include <vector>

namespace playqrt {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace playqrt
