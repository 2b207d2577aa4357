#pragma once

// The usage error for what getopt_long reports instead of an option: a
// missing value (':', which it returns when the option string starts with
// ':') or an unknown option ('?'), naming the option as it was written.

#include <string>

namespace qrtcli {

// Call right after getopt_long returned `c`, before it is called again.
std::string GetoptError(int c, int argc, char** argv);

}  // namespace qrtcli
