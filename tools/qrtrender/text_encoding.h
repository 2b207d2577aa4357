#pragma once

// Text as --json and --info print it: file names are whatever bytes the
// file system holds and must reach a JSON reader without doing harm. (Info
// texts come in UTF-8 from the library; names for the console from hostio.)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrtrender {

// A JSON string literal, quotes included. Invalid UTF-8 (a file name in
// another encoding) becomes U+FFFD, so the output stays valid UTF-8; C0 and
// C1 controls and DEL are written as \uXXXX, so a terminal showing the line
// obeys none of them.
std::string JsonString(std::string_view text);

// A sample count at a rate as m:ss.mmm, rounded to the nearest millisecond;
// minutes are not wrapped into hours.
std::string FormatDuration(uint64_t frames, unsigned sampleRate);

}  // namespace qrtrender
