/*
 * Test helpers that lay out a song file from named fields and hand it to a Song. SongBytes holds
 * each field, with defaults for a valid one-voice interleaved TQV file. Build writes the fields in
 * file order, LoadBytes copies the result into a heap buffer that the Song takes over, and
 * Counting makes frame data whose bytes show their own position.
 */
#pragma once

// Builds song file bytes field by field, for tests of the loader.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"

namespace playqrt::testing {

struct SongBytes {
  std::string magic = "TQV";
  uint8_t flags = 0x11;  // one voice, interleaved
  uint16_t frameRate = 50;
  uint32_t loopFrame = 0;
  std::string info;
  uint32_t unpackedSize = 0;
  std::vector<uint8_t> frameData;

  // The layout is three magic bytes, the flags, the frame rate (2 bytes), the loop frame (4), the
  // info length (2) and the unpacked size (4), all little-endian, which makes a 16-byte header;
  // the info text and the frame data follow it.
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> b(magic.begin(), magic.end());
    // A longer magic is cut and a shorter one is padded with zero bytes, so every later field
    // keeps its fixed offset.
    b.resize(3);
    b.push_back(flags);
    auto put = [&](uint32_t v, int n) {
      for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    put(frameRate, 2);
    put(loopFrame, 4);
    put(static_cast<uint32_t>(info.size()), 2);
    put(unpackedSize, 4);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), frameData.begin(), frameData.end());
    return b;
  }
};

inline void LoadBytes(Song& song, const std::vector<uint8_t>& bytes) {
  auto data = std::make_unique<uint8_t[]>(bytes.size());
  // For an empty file the memcpy is skipped, since data() of an empty vector may be null.
  if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  song.SetData(std::move(data), static_cast<uint32_t>(bytes.size()));
}

// 0, 1, 2, ... so every frame-data byte tells where it came from.
inline std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  // The values wrap after 255, so byte 256 is 0 again.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

}  // namespace playqrt::testing
