#pragma once

// The format and samples of a 16-bit PCM WAV file, read by chunk so that
// whatever chunks the encoder adds are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace playqrt::testing {

struct WavData {
  unsigned formatTag = 0;
  unsigned channels = 0;
  unsigned sampleRate = 0;
  unsigned bitsPerSample = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Nothing when the bytes are not a RIFF WAVE file with "fmt " and "data".
std::optional<WavData> ReadWav(const std::vector<uint8_t>& bytes);

}  // namespace playqrt::testing
