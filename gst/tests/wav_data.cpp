/*
 * Parses a RIFF WAVE byte image chunk by chunk: after the 12-byte header it walks each chunk by
 * its little-endian size, records the format fields from a "fmt " chunk, and turns the first
 * "data" chunk that follows one into 16-bit samples.
 */
#include "gst/tests/wav_data.h"

#include <cstring>

namespace playqrt::testing {
namespace {

// The top byte is cast before its shift so that a byte of 0x80 or more never shifts into the sign
// bit of int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
unsigned Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

std::optional<WavData> ReadWav(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  WavData wav;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    const size_t size = Le32(chunk + 4);
    const size_t body = at + 8;
    // Written as a subtraction so that a huge size cannot wrap `body + size`; a chunk running past
    // the bytes ends the read with nothing.
    if (size > bytes.size() - body) return std::nullopt;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      wav.formatTag = Le16(chunk + 8);
      wav.channels = Le16(chunk + 10);
      wav.sampleRate = Le32(chunk + 12);
      wav.bitsPerSample = Le16(chunk + 22);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return std::nullopt;
      // An odd last byte of the data body is dropped.
      wav.samples.resize(size / 2);
      for (size_t i = 0; i < wav.samples.size(); ++i) {
        wav.samples[i] = static_cast<int16_t>(Le16(bytes.data() + body + 2 * i));
      }
      return wav;
    }
    // Chunk bodies are padded to an even length: a 3-byte chunk at 12 moves on to 12 + 8 + 3 + 1 =
    // 24.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace playqrt::testing
