/*
 * Checks the bytes wav_format produces: the 44-byte header for a sample rate, the data and RIFF
 * size fields for a finished file's length, and the largest data size WavDataFits accepts.
 */
#include "record/wav_format.h"

#include <gtest/gtest.h>

#include <string>

namespace playqrt {
namespace {

// Reads little-endian on any host; the top byte is widened first, since shifting a byte of 128 or
// more left by 24 as an int would overflow.
uint32_t Le32At(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TEST(WavFormat, HeaderFields) {
  const WavHeaderBytes h = WavHeader(48000);
  auto text = [&](size_t at) { return std::string(h.begin() + at, h.begin() + at + 4); };
  EXPECT_EQ(text(0), "RIFF");
  // The size fields stay 0 until the finished length is known.
  EXPECT_EQ(Le32At(&h[4]), 0u);
  EXPECT_EQ(text(8), "WAVE");
  EXPECT_EQ(text(12), "fmt ");
  EXPECT_EQ(Le32At(&h[16]), 16u);
  EXPECT_EQ(Le16At(&h[20]), 1);
  EXPECT_EQ(Le16At(&h[22]), 2);
  EXPECT_EQ(Le32At(&h[24]), 48000u);
  // Byte rate: 2 channels x 2 bytes = 4 bytes per frame, so 192000.
  EXPECT_EQ(Le32At(&h[28]), 4u * 48000);
  EXPECT_EQ(Le16At(&h[32]), 4);
  EXPECT_EQ(Le16At(&h[34]), 16);
  EXPECT_EQ(text(36), "data");
  EXPECT_EQ(Le32At(&h[40]), 0u);
}

TEST(WavFormat, SizeFieldsAndTheirLimit) {
  const uint64_t data = 24 * 16384;
  WavSizeFields sizes = WavSizesFor(44 + data);
  EXPECT_EQ(Le32At(sizes.dataSize.data()), data);
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
  EXPECT_EQ(Le32At(sizes.riffSize.data()), data + 36);

  sizes = WavSizesFor(44);
  EXPECT_EQ(Le32At(sizes.dataSize.data()), 0u);
  EXPECT_EQ(Le32At(sizes.riffSize.data()), 36u);

  // The largest whole number of blocks that still fits, and one more.
  const uint64_t lastFitting = (UINT32_MAX - 36) / RenderBlockSize * RenderBlockSize;
  EXPECT_TRUE(WavDataFits(lastFitting));
  EXPECT_FALSE(WavDataFits(lastFitting + RenderBlockSize));
  // Data plus 36 must fit in 32 bits.
  EXPECT_TRUE(WavDataFits(UINT32_MAX - 36));
  EXPECT_FALSE(WavDataFits(UINT32_MAX - 35));
}

}  // namespace
}  // namespace playqrt
