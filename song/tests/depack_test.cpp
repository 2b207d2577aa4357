#include "song/depack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "song/tests/reference_depack.h"
#include "song/tests/stream_builder.h"

namespace playqrt {
namespace {

using testing::StreamBuilder;
using Bytes = std::vector<uint8_t>;

// Unpacks into a buffer of `capacity` bytes; nothing when malformed.
std::optional<Bytes> Unpack(const Bytes& in, size_t capacity = 1 << 20) {
  Bytes out(capacity);
  auto n = Depack(in, out);
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

TEST(Depack, WorkedStreams) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  };
  const Case cases[] = {
      {"literal then end", {0x41, 0xC0, 0x00}, {0x41}},
      {"zero byte, tag spans two bytes", {0x41, 0xE1, 0x80, 0x00}, {0x41, 0x00}},
      {"long match, offset 1", {0x41, 0xA3, 0x01, 0x00, 0x00}, {0x41, 0x41, 0x41, 0x41, 0x41}},
      {"end marker 01", {0x41, 0xC0, 0x01}, {0x41}},
  };
  for (const auto& c : cases) {
    auto out = Unpack(c.in);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(*out, c.out) << c.name;
  }
}

TEST(Depack, RepeatMatchReusesLastOffsetOnlyAfterALiteral) {
  // A B, short match offset 2 length 2 -> ABAB, literal C, then g = 2 after a
  // literal: repeat match at offset 2, length 2 -> ABABCBC.
  auto repeat = StreamBuilder('A').Literal('B').ShortMatch(2 << 1).Literal('C').LongCode(2).Gamma(2).End();
  EXPECT_EQ(Unpack(repeat.Bytes()), Bytes({'A', 'B', 'A', 'B', 'C', 'B', 'C'}));

  // Right after a match the same g = 2 is high part 0: offset byte 1, length
  // 2 + 2 for an offset below 128.
  auto afterMatch = StreamBuilder('A').ShortMatch(1 << 1).LongCode(2).Byte(1).Gamma(2).End();
  EXPECT_EQ(Unpack(afterMatch.Bytes()), Bytes(7, 'A'));
}

TEST(Depack, SingleByteCodeCopiesFromUpTo15Back) {
  auto s = StreamBuilder('x').Literal('y').Literal('z').SingleByte(3).SingleByte(1).End();
  EXPECT_EQ(Unpack(s.Bytes()), Bytes({'x', 'y', 'z', 'x', 'x'}));
}

TEST(Depack, LengthAdjustmentBordersFollowTheOffset) {
  // Fill 33000 bytes with one long match at offset 1, then a match at the
  // offset under test with a gamma length of 2.
  const struct {
    uint32_t offset;
    uint32_t extra;
  } cases[] = {{127, 2}, {128, 0}, {1279, 0}, {1280, 1}, {31999, 1}, {32000, 2}};
  const uint32_t fill = 33000;
  for (const auto& c : cases) {
    StreamBuilder s('a');
    s.LongCode(3).Byte(1).Gamma(fill - 1 - 2);  // offset 1 adds 2
    s.LongCode(c.offset / 256 + 2).Byte(static_cast<uint8_t>(c.offset % 256)).Gamma(2).End();
    auto out = Unpack(s.Bytes());
    ASSERT_TRUE(out) << c.offset;
    EXPECT_EQ(out->size(), fill + 2 + c.extra) << c.offset;
  }
}

TEST(Depack, MalformedStreamsAreRejected) {
  const struct {
    const char* name;
    Bytes in;
  } cases[] = {
      {"empty input", {}},
      {"no end marker", {0x41, 0x00}},
      {"input ends inside a code", StreamBuilder('A').LongCode(3).Bytes()},
      {"repeat match before any offset", StreamBuilder('A').LongCode(2).Gamma(2).End().Bytes()},
      {"long match with offset 0", StreamBuilder('A').LongCode(3).Byte(0).Gamma(2).End().Bytes()},
      {"short match before the output start", StreamBuilder('A').ShortMatch(5 << 1).End().Bytes()},
      {"single byte before the output start", StreamBuilder('A').SingleByte(2).End().Bytes()},
      {"long match before the output start", StreamBuilder('A').LongCode(3).Byte(9).Gamma(2).End().Bytes()},
  };
  for (const auto& c : cases) EXPECT_FALSE(Unpack(c.in)) << c.name;

  // The same repeat match far from both ends, where the unchecked code
  // reads it.
  StreamBuilder farRepeat('A');
  for (int k = 0; k < 40; ++k) farRepeat.Literal('a');
  farRepeat.LongCode(2).Gamma(2);
  for (int k = 0; k < 40; ++k) farRepeat.Literal('b');
  EXPECT_FALSE(Unpack(farRepeat.End().Bytes()));

  // A gamma that never stops growing must not wrap around.
  StreamBuilder huge('A');
  huge.LongCode(3).Byte(1);
  for (int k = 0; k < 40; ++k) huge.Bit(1).Bit(1);
  huge.Bit(0).Bit(0).End();
  EXPECT_FALSE(Unpack(huge.Bytes()));
}

TEST(Depack, NeverWritesPastTheOutput) {
  const Bytes five = {0x41, 0xA3, 0x01, 0x00, 0x00};
  EXPECT_EQ(Unpack(five, 5), Bytes(5, 0x41));
  EXPECT_FALSE(Unpack(five, 4));
  EXPECT_FALSE(Unpack({0x41, 0xC0, 0x00}, 0));

  // A stream too long for the checked code alone still finds no room in an
  // empty output, and exactly enough in one of its size.
  StreamBuilder longer('A');
  for (int k = 0; k < 40; ++k) longer.Literal(static_cast<uint8_t>('a' + k % 26));
  const Bytes stream = longer.End().Bytes();
  ASSERT_GT(stream.size(), 32u);
  EXPECT_FALSE(Unpack(stream, 0));
  EXPECT_FALSE(Unpack(stream, 40));
  ASSERT_TRUE(Unpack(stream, 41));
  EXPECT_EQ(Unpack(stream, 41)->size(), 41u);
}

// A valid stream of every kind of code, at random: literal runs (also whole
// tag bytes of them), long matches near and far (the length borders, the
// repeat match, periods shorter than the length), short matches, single
// bytes and zero bytes.
Bytes RandomStream(std::mt19937& random, size_t target) {
  auto below = [&](uint64_t n) { return static_cast<uint32_t>(random() % n); };
  StreamBuilder s(static_cast<uint8_t>(random()));
  uint64_t written = 1;
  bool lastWasMatch = false;
  bool haveOffset = false;
  while (written < target) {
    const uint32_t kind = below(100);
    if (kind < 35) {
      for (uint32_t n = 1 + (below(4) == 0 ? below(40) : below(4)); n > 0; --n, ++written) {
        s.Literal(static_cast<uint8_t>(random()));
      }
      lastWasMatch = false;
    } else if (kind < 60) {  // long match
      const uint32_t reach = below(4);
      const uint64_t offset = std::min<uint64_t>(reach == 0 ? 1 + below(15) : reach == 1 ? 1 + below(200) : 1 + below(40000), written);
      const uint32_t gammaLength = 2 + (below(3) == 0 ? below(3000) : below(20));
      if (!lastWasMatch && haveOffset && below(4) == 0) {
        s.LongCode(2).Gamma(gammaLength);  // repeat match
        written += gammaLength;
      } else {
        s.LongCode(static_cast<uint32_t>(offset >> 8) + (lastWasMatch ? 2 : 3)).Byte(static_cast<uint8_t>(offset));
        s.Gamma(gammaLength);
        written += gammaLength + (offset >= 1280) + (offset >= 32000) + 2 * (offset < 128);
        haveOffset = true;
      }
      lastWasMatch = true;
    } else if (kind < 75) {  // short match
      const uint32_t offset = 1 + below(std::min<uint64_t>(written, 127));
      const uint32_t extra = below(2);
      s.ShortMatch(static_cast<uint8_t>(offset << 1 | extra));
      written += 2 + extra;
      haveOffset = true;
      lastWasMatch = true;
    } else {  // one byte from up to 15 back, or a zero byte
      s.SingleByte(below(std::min<uint64_t>(written, 15) + 1));
      ++written;
      lastWasMatch = false;
    }
  }
  return s.End().Bytes();
}

// Depack and the plain transcription agree on everything: valid streams,
// the same cut short, damaged or unpacked into too little room, and bytes
// at random.
TEST(Depack, AgreesWithThePlainDefinition) {
  std::mt19937 random(15);
  auto agree = [](const Bytes& in, size_t capacity) {
    Bytes fast(capacity), plain(capacity);
    const auto n = Depack(in, fast);
    const auto m = testing::ReferenceDepack(in, plain);
    if (n != m) return false;
    return !n || std::equal(fast.begin(), fast.begin() + static_cast<ptrdiff_t>(*n), plain.begin());
  };
  for (int trial = 0; trial < 150; ++trial) {
    const size_t target = trial % 25 == 0 ? 70000 : trial % 5 == 0 ? 20000 : 400;
    const Bytes stream = RandomStream(random, 1 + random() % target);
    Bytes out(1 << 22);
    const std::optional<size_t> unpacked = testing::ReferenceDepack(stream, out);
    ASSERT_TRUE(unpacked) << "trial " << trial;
    const size_t size = *unpacked;
    for (size_t capacity : {size, size + 1, size + 40, size - 1, size / 2}) {
      ASSERT_TRUE(agree(stream, capacity)) << "trial " << trial << " capacity " << capacity;
    }
    // Cut short anywhere in its last 40 bytes, and damaged anywhere.
    for (size_t cut = stream.size() > 40 ? stream.size() - 40 : 0; cut < stream.size(); ++cut) {
      ASSERT_TRUE(agree(Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut)), size)) << trial << " " << cut;
    }
    for (int k = 0; k < 10; ++k) {
      Bytes damaged = stream;
      damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
      ASSERT_TRUE(agree(damaged, size + random() % 64)) << "trial " << trial << " damage " << k;
    }
  }
  // Streams of a few bytes run the checked code alone, from the first
  // code to the last; long matches there copy apart from it. Every cut,
  // and outputs from far too small to far too large.
  for (int trial = 0; trial < 3000; ++trial) {
    const Bytes stream = RandomStream(random, 1 + random() % 48);
    Bytes out(1 << 22);
    const std::optional<size_t> unpacked = testing::ReferenceDepack(stream, out);
    ASSERT_TRUE(unpacked) << "short " << trial;
    const size_t size = *unpacked;
    for (size_t capacity : {size, size + 1, size + 100, size - 1, size / 2, size_t{33}, size_t{31}}) {
      ASSERT_TRUE(agree(stream, capacity)) << "short " << trial << " capacity " << capacity;
    }
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      ASSERT_TRUE(agree(Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut)), size)) << trial << " " << cut;
    }
    Bytes damaged = stream;
    damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    ASSERT_TRUE(agree(damaged, size + random() % 64)) << "short " << trial << " damaged";
  }
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes noise(random() % 200);
    for (auto& b : noise) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    ASSERT_TRUE(agree(noise, random() % 3000)) << "noise " << trial;
  }
}

}  // namespace
}  // namespace playqrt
