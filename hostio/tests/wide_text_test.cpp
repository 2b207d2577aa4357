#include "hostio/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace playqrt {
namespace {

TEST(WideText, NamesRoundTripThroughBothForms) {
  const struct {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"song.qrt", "song.qrt"},
      {u"M\u00FCller.qrt", "M\xC3\xBCller.qrt"},
      {u"\u65E5\u672C.qrt", "\xE6\x97\xA5\xE6\x9C\xAC.qrt"},
      {u"\U0001F3B5 tune", "\xF0\x9F\x8E\xB5 tune"},  // a surrogate pair is one character
      {u"a\xD800" u"b", "a\xED\xA0\x80" "b"},             // an unpaired high surrogate
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},      // pairs only in the right order
      {u"end\xDBFF", "end\xED\xAF\xBF"},                  // a high surrogate at the end
      {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromUtf16(c.wide), c.utf8);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.wide);
  }
}

TEST(WideText, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  EXPECT_EQ(Utf16FromUtf8("latin1 \xFC"), u"latin1 \uFFFD");
  EXPECT_EQ(Utf16FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");       // an overlong '/' is no slash
  EXPECT_EQ(Utf16FromUtf8("\xE6\x97"), u"\uFFFD\uFFFD");       // cut short
  EXPECT_EQ(Utf16FromUtf8("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");  // beyond U+10FFFF
}

// A console line written in pieces never splits a character.
TEST(WideText, CompleteUtf8LengthHoldsBackACutCharacter) {
  const struct {
    std::string text;
    size_t complete;
  } cases[] = {
      {"", 0},
      {"plain", 5},
      {"ab\xE2\x96\x88", 5},       // ends with a whole block character
      {"ab\xE2\x96", 2},            // cut after two of its three bytes
      {"ab\xE2", 2},                 // cut after its lead byte
      {"\xF0\x9F\x8E", 0},           // four-byte character cut after three
      {"x\xF0\x9F\x8E\xB5", 5},
      {"\xC3\xBC", 2},
      {"a\xC3", 1},
      {"stray \x80\x80\x80\x80", 10},  // continuation bytes without a lead go as they are
  };
  for (const auto& c : cases) EXPECT_EQ(CompleteUtf8Length(c.text), c.complete) << c.text;
}

}  // namespace
}  // namespace playqrt
