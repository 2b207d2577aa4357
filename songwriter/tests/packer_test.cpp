#include "songwriter/packer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "song/depack.h"

namespace playqrt::songwriter {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Unpacked(const Bytes& stream, size_t size) {
  Bytes out(size);
  auto n = Depack(stream, out);
  EXPECT_TRUE(n.has_value());
  if (!n) return {};
  out.resize(*n);
  return out;
}

PackCounts& operator+=(PackCounts& a, const PackCounts& b) {
  a.literals += b.literals;
  a.longMatches += b.longMatches;
  a.repeatMatches += b.repeatMatches;
  a.shortMatches += b.shortMatches;
  a.zeroBytes += b.zeroBytes;
  a.nearBytes += b.nearBytes;
  a.endMarkers += b.endMarkers;
  return a;
}

// Data shaped like song frames: slowly changing registers with repeats.
Bytes SongLike(std::mt19937& rng, size_t n) {
  Bytes b;
  uint8_t value = 0;
  while (b.size() < n) {
    switch (rng() % 6) {
      case 0: value = static_cast<uint8_t>(rng()); break;
      case 1: ++value; break;
      case 2: value = 0; break;
      default: break;
    }
    size_t run = 1 + rng() % 12;
    for (size_t k = 0; k < run && b.size() < n; ++k) b.push_back(value);
    if (b.size() > 300 && rng() % 5 == 0) {  // copy an earlier stretch, near or far
      size_t len = std::min<size_t>(2 + rng() % 40, n - b.size());
      size_t from = rng() % (b.size() - len);
      for (size_t k = 0; k < len; ++k) b.push_back(b[from + k]);
    }
  }
  return b;
}

TEST(PackStream, RoundTripsManyInputsAndUsesEveryCode) {
  std::mt19937 rng(1234);
  std::vector<Bytes> inputs = {
      {0x41},
      {0},
      Bytes(100000, 0),    // one long run
      Bytes(70000, 0xAB),  // a long run of another byte
  };
  for (int k = 0; k < 40; ++k) {  // random bytes of many lengths
    Bytes b(1 + rng() % 3000);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    inputs.push_back(b);
  }
  for (int k = 0; k < 40; ++k) {  // few distinct values: many short matches
    Bytes b(1 + rng() % 5000);
    for (auto& x : b) x = static_cast<uint8_t>(rng() % 4);
    inputs.push_back(b);
  }
  for (int k = 0; k < 20; ++k) inputs.push_back(SongLike(rng, 1 + rng() % 80000));
  {
    // Matches beyond 1280 and beyond 32000 bytes back, for every length class.
    Bytes block(2000);
    for (auto& x : block) x = static_cast<uint8_t>(rng());
    Bytes far = block;
    for (int k = 0; k < 40000; ++k) far.push_back(static_cast<uint8_t>(rng()));
    far.insert(far.end(), block.begin(), block.end());
    far.insert(far.end(), block.begin(), block.begin() + 700);
    inputs.push_back(far);
  }

  PackCounts total;
  for (size_t i = 0; i < inputs.size(); ++i) {
    PackCounts counts;
    Bytes stream = PackStream(inputs[i], &counts);
    ASSERT_EQ(Unpacked(stream, inputs[i].size()), inputs[i]) << "input " << i;
    EXPECT_EQ(counts.endMarkers, 1u);
    total += counts;
  }
  EXPECT_GT(total.literals, 0u);
  EXPECT_GT(total.longMatches, 0u);
  EXPECT_GT(total.repeatMatches, 0u);
  EXPECT_GT(total.shortMatches, 0u);
  EXPECT_GT(total.zeroBytes, 0u);
  EXPECT_GT(total.nearBytes, 0u);
}

TEST(PackStream, MatchesAtTheBordersOfTheLengthClasses) {
  // The depacker lengthens a long match by its offset class (below 128, from
  // 1280, from 32000), so the borders are where an encoder slips.
  std::mt19937 rng(7);
  for (size_t offset : {1, 2, 15, 16, 127, 128, 129, 1279, 1280, 1281, 31999, 32000, 32001, 70000}) {
    for (size_t length : {2, 3, 4, 5, 6, 300}) {
      Bytes data(offset);
      for (auto& x : data) x = static_cast<uint8_t>(rng());
      for (size_t k = 0; k < length; ++k) data.push_back(data[data.size() - offset]);
      data.push_back(static_cast<uint8_t>(data.back() + 1));  // ends the match
      PackCounts counts;
      Bytes stream = PackStream(data, &counts);
      ASSERT_EQ(Unpacked(stream, data.size()), data) << "offset " << offset << " length " << length;
      // Five bytes and more are always worth a long match.
      if (length >= 5) {
        EXPECT_GE(counts.longMatches + counts.repeatMatches, 1u) << offset << " " << length;
      }
    }
  }
}

TEST(PackStream, ExactOutputSizeOnlyFitsTheData) {
  // The depacker must stop exactly at the data's end: one byte less room
  // makes it fail, which is how the loader notices a wrong unpacked size.
  Bytes data(5000, 7);
  data[2500] = 9;
  Bytes stream = PackStream(data);
  Bytes tooSmall(data.size() - 1);
  EXPECT_FALSE(Depack(stream, tooSmall).has_value());
}

TEST(PackStream, IsDeterministicAndPacksSongDataWell) {
  std::mt19937 rng(99);
  Bytes data = SongLike(rng, 60000);
  Bytes a = PackStream(data);
  EXPECT_EQ(a, PackStream(data));
  EXPECT_LT(a.size(), data.size() / 3);
  EXPECT_LT(PackStream(Bytes(100000, 0)).size(), 40u);
}

TEST(PackStream, RejectsEmptyInput) { EXPECT_THROW(PackStream(Bytes{}), std::invalid_argument); }

}  // namespace
}  // namespace playqrt::songwriter
