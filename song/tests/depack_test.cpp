#include "song/depack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
}

}  // namespace
}  // namespace playqrt
