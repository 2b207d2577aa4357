#pragma once

// --info and --json: what a song's header holds, without rendering it.

#include <string>
#include <vector>

#include "playqrt/playqrt.h"

namespace qrtrender {

// Lines of "field: value", the info text converted to UTF-8.
std::string InfoText(const std::string& fileName, const qrt_info& info);

// The same as one JSON object on one line (file names that are not UTF-8
// get U+FFFD where their bytes are not).
std::string InfoJson(const std::string& fileName, const qrt_info& info);

// The JSON line of a song that could not be read or was rejected.
std::string ErrorJson(const std::string& fileName, const std::string& reason);

// Prints every song's information to standard output and rejected songs'
// lines to standard error; returns the exit code (0, or 1 when some song
// failed).
int PrintSongInfo(const std::vector<std::string>& songs, unsigned sampleRate, bool json);

}  // namespace qrtrender
