// Info texts from code page 437, names for the console, JSON strings and
// durations. The whole code page is compared with Python's codec in the
// whole-program tests of --json.
#include <gtest/gtest.h>

#include <string>

#include "tools/qrtrender/text_encoding.h"

namespace qrtrender {
namespace {

std::string FromCp437(std::initializer_list<unsigned char> bytes) {
  const std::basic_string<unsigned char> b(bytes);
  return Cp437ToUtf8(b.data(), b.size());
}

TEST(TextEncoding, Cp437GlyphsIncludingTheControlRange) {
  EXPECT_EQ(FromCp437({'A', 'z', ' ', '~'}), "Az ~");
  EXPECT_EQ(FromCp437({0x00}), " ");
  EXPECT_EQ(FromCp437({0x01}), "\u263A");  // smiling face
  EXPECT_EQ(FromCp437({0x0A}), "\u25D9");  // not a line end
  EXPECT_EQ(FromCp437({0x1B}), "\u2190");  // not an escape
  EXPECT_EQ(FromCp437({0x7F}), "\u2302");
  EXPECT_EQ(FromCp437({0x80, 0x81, 0xE1, 0xB0, 0xFF}), "\u00C7\u00FC\u00DF\u2591\u00A0");
}

TEST(TextEncoding, ControlCharactersOfNamesAreEscaped) {
  EXPECT_EQ(EscapeControls("a\x1b]0;title\x07z\x7f\n"), "a\\x1b]0;title\\x07z\\x7f\\x0a");
  EXPECT_EQ(EscapeControls("M\u00fcller.qrt"), "M\u00fcller.qrt");  // UTF-8 stays as it is
  // C1 controls (U+009B is a terminal's one-byte CSI) and stray bytes too.
  EXPECT_EQ(EscapeControls("a\u009b2Jz\xff\xc3"), "a\\xc2\\x9b2Jz\\xff\\xc3");
}

TEST(TextEncoding, JsonStringsAreValidUtf8) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("q\"b\\n\nt\tc\x01\x1f\x7f"), "\"q\\\"b\\\\n\\nt\\tc\\u0001\\u001f\\u007f\"");
  EXPECT_EQ(JsonString("\u00e9\u2302\U0001F3B5"), "\"\u00e9\u2302\U0001F3B5\"");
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
