#pragma once

#include <string>
#include <vector>

namespace playqrt {

enum class RunMode { Usage, Batch, Play, Browser };

// Chooses the run mode from the arguments after the program name: "/?" alone
// is the usage text, two arguments a batch recording, any other single
// argument a song to play, none or three and more the browser.
RunMode SelectRunMode(const std::vector<std::string>& args);

}  // namespace playqrt
