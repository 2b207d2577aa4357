#pragma once

#include <string>

#include "hostio/file_io.h"

namespace playqrt {

// Reads the named song file whole. No check of the contents (the engine's
// Load does that). A failing file operation throws FileFailure. The name is
// used whole, never shortened.
FileBytes LoadSongFile(const std::string& songName);

}  // namespace playqrt
