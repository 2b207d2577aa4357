#pragma once

// Reading a song file whole through Audacious's VFS, and the facts the
// plugin turns into a tuple, apart from the plugin so that unit tests reach
// them without Audacious's runtime.

#include <cstdint>
#include <string>
#include <vector>

#include "playqrt/playqrt.h"

namespace playqrt::audacious {

// Reads up to `limit` bytes more than the caller wants, in pieces; any byte
// source with a fread-like call works.
template <typename Source>
bool ReadWhole(Source& source, std::vector<unsigned char>& bytes, uint64_t limit = QRT_MAX_FILE_SIZE) {
  bytes.clear();
  constexpr size_t Piece = 64 * 1024;
  for (;;) {
    const size_t start = bytes.size();
    bytes.resize(start + Piece);
    const int64_t got = source.fread(bytes.data() + start, 1, static_cast<int64_t>(Piece));
    bytes.resize(start + (got > 0 ? static_cast<size_t>(got) : 0));
    // One byte past the limit is enough to know the file is too large.
    if (bytes.size() > limit) return false;
    if (got <= 0) return true;
  }
}

// Audacious keeps lengths and positions in milliseconds: the nearest to a
// count of sample frames at `rate`.
int64_t SamplesToMs(uint64_t samples, unsigned rate);

// The sample frame a seek to `ms` starts with (the library's exact seek
// goes on from it, so playback goes on from the time Audacious asked for).
uint64_t MsToSample(int64_t ms, unsigned rate);

// The codec name Audacious shows: the song's kind and its layout.
std::string CodecName(const qrt_info& info);

// The info text in UTF-8, for the tuple's comment.
std::string InfoTextUtf8(const qrt_info& info);

}  // namespace playqrt::audacious
