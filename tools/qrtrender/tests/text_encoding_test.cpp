// JSON strings and durations. The info texts' conversion from code page 437
// is the library's; the whole-program tests of --json compare it with
// Python's codec.
#include <gtest/gtest.h>

#include <string>

#include "tools/qrtrender/text_encoding.h"

namespace qrtrender {
namespace {

TEST(TextEncoding, JsonStringsAreValidUtf8) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("q\"b\\n\nt\tc\x01\x1f\x7f"), "\"q\\\"b\\\\n\\nt\\tc\\u0001\\u001f\\u007f\"");
  EXPECT_EQ(JsonString("\u00e9\u2302\U0001F3B5"), "\"\u00e9\u2302\U0001F3B5\"");
  // C1 controls are valid JSON as they are, but a terminal that shows the
  // line would obey them (U+009B is a control sequence introducer).
  EXPECT_EQ(JsonString("a\u0080\u009b[2Jz\u00a0"), "\"a\\u0080\\u009b[2Jz\u00a0\"");
  const std::string bad = "\uFFFD";
  EXPECT_EQ(JsonString("a\xffz"), "\"a" + bad + "z\"");
  EXPECT_EQ(JsonString("\xc0\xaf"), "\"" + bad + bad + "\"");             // overlong
  EXPECT_EQ(JsonString("\xed\xa0\x80"), "\"" + bad + bad + bad + "\"");  // a surrogate
  EXPECT_EQ(JsonString("\xe2\x82"), "\"" + bad + bad + "\"");             // cut short
  EXPECT_EQ(JsonString("\xf4\x90\x80\x80"), "\"" + bad + bad + bad + bad + "\"");  // above U+10FFFF
}

TEST(TextEncoding, DurationsAsMinutesSecondsMilliseconds) {
  EXPECT_EQ(FormatDuration(0, 48000), "0:00.000");
  EXPECT_EQ(FormatDuration(48000 * 61 + 24, 48000), "1:01.001");  // half a millisecond rounds up
  EXPECT_EQ(FormatDuration(47999, 48000), "0:01.000");
  EXPECT_EQ(FormatDuration(44100 * 75 * 60 + 441, 44100), "75:00.010");
  EXPECT_EQ(FormatDuration(8000 * 59 + 7999, 8000), "1:00.000");
}

}  // namespace
}  // namespace qrtrender
