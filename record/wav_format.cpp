/*
 * Builds the 44-byte RIFF/WAVE PCM header field by field, each number little-endian, and derives
 * the two size fields from a file's total size. AnnouncedWavHeader patches those fields in for a
 * known data length, so a writer can put a correct header out before any data.
 */
#include "record/wav_format.h"

#include <algorithm>
#include <cstring>

namespace playqrt {
namespace {

std::array<uint8_t, 4> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

constexpr uint16_t PcmFormat = 1;
constexpr uint16_t Channels = 2;
constexpr uint16_t BitsPerSample = 16;
// Two 16-bit channels give 4 bytes per frame, so at 48000 Hz the byte-rate field below holds
// 192000.
constexpr uint16_t BytesPerFrame = Channels * BitsPerSample / 8;

}  // namespace

WavHeaderBytes WavHeader(uint32_t sampleRate) {
  WavHeaderBytes h{};
  size_t at = 0;
  auto text = [&](const char* s) {
    std::memcpy(h.data() + at, s, 4);
    at += 4;
  };
  // Writes the low byte first; for example, 16 as two bytes comes out as 10 00.
  auto number = [&](uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) h[at++] = static_cast<uint8_t>(v >> (8 * k));
  };
  text("RIFF");
  number(0, 4);  // file size - 8, fixed at the end
  text("WAVE");
  text("fmt ");
  number(16, 4);  // length of the format chunk
  number(PcmFormat, 2);
  number(Channels, 2);
  number(sampleRate, 4);
  number(sampleRate * BytesPerFrame, 4);
  number(BytesPerFrame, 2);
  number(BitsPerSample, 2);
  text("data");
  number(0, 4);  // data size, fixed at the end
  return h;
}

WavSizeFields WavSizesFor(uint64_t fileSize) {
  // For a file of 44 + 65536 bytes, the RIFF field is 65572 and the data field is 65536; each cast
  // keeps only the low 32 bits.
  return {Le32(static_cast<uint32_t>(fileSize - 8)), Le32(static_cast<uint32_t>(fileSize - WavHeaderSize))};
}

WavHeaderBytes AnnouncedWavHeader(uint32_t sampleRate, uint64_t dataBytes) {
  WavHeaderBytes header = WavHeader(sampleRate);
  const WavSizeFields sizes = WavSizesFor(WavHeaderSize + dataBytes);
  std::copy(sizes.riffSize.begin(), sizes.riffSize.end(), header.begin() + RiffSizeOffset);
  std::copy(sizes.dataSize.begin(), sizes.dataSize.end(), header.begin() + DataSizeOffset);
  return header;
}

// The RIFF field, dataBytes + 36, is the larger of the two fields, so it alone decides whether
// both fit.
bool WavDataFits(uint64_t dataBytes) { return dataBytes + (WavHeaderSize - 8) <= UINT32_MAX; }

}  // namespace playqrt
