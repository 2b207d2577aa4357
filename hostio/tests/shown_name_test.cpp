/*
 * Checks the two display forms of a file name. ConsoleName keeps valid printable UTF-8 and writes
 * each control or invalid byte as a lowercase \xNN escape. TitleName puts one '?' for each control
 * character or invalid byte. NextUtf8 decodes one code point at a time.
 */
#include "hostio/shown_name.h"

#include <gtest/gtest.h>

namespace playqrt {
namespace {

TEST(ShownName, ConsoleAndTitleForms) {
  const struct {
    std::string name, console, title;
  } cases[] = {
      {"song.qrt", "song.qrt", "song.qrt"},
      {"M\xC3\xBCller \xE2\x99\xAA.qrt", "M\xC3\xBCller \xE2\x99\xAA.qrt", "M\xC3\xBCller \xE2\x99\xAA.qrt"},
      {"a\x1b]0;pwned\x07\x1b[2Jb", "a\\x1b]0;pwned\\x07\\x1b[2Jb", "a?]0;pwned??[2Jb"},
      {"tab\tnew\nline\x7f", "tab\\x09new\\x0aline\\x7f", "tab?new?line?"},
      {"c1 \xC2\x9B" "31m", "c1 \\xc2\\x9b31m", "c1 ?31m"},          // U+009B, the one-character CSI
      {"latin1 \xFC", "latin1 \\xfc", "latin1 ?"},                   // not UTF-8
      {"cut \xE2\x99", "cut \\xe2\\x99", "cut ??"},                  // a sequence cut short
      {"overlong \xC0\xAF", "overlong \\xc0\\xaf", "overlong ??"},   // '/' in two bytes
      {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80", "surrogate ???"},
      {"back\\slash", "back\\slash", "back\\slash"},
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},  // four bytes
  };
  for (const auto& c : cases) {
    // Both failures are labelled with the escaped console form, so a failing case never sends the
    // raw control bytes to the terminal.
    EXPECT_EQ(ConsoleName(c.name), c.console) << c.console;
    EXPECT_EQ(TitleName(c.name), c.title) << c.console;
  }
}

TEST(ShownName, NextUtf8) {
  // The text holds sequences of one, two, three and four bytes, then a lone 0xFF, 11 bytes in all.
  const std::string text = "A\xC3\xBC\xE2\x99\xAA\xF0\x9F\x8E\xB5\xFF";
  size_t at = 0;
  EXPECT_EQ(NextUtf8(text, at), U'A');
  EXPECT_EQ(NextUtf8(text, at), U'\u00FC');
  EXPECT_EQ(NextUtf8(text, at), U'\u266A');
  EXPECT_EQ(NextUtf8(text, at), U'\U0001F3B5');
  // The invalid byte still moves the index past itself, so the index ends at 11.
  EXPECT_EQ(NextUtf8(text, at), InvalidUtf8);
  EXPECT_EQ(at, text.size());
}

}  // namespace
}  // namespace playqrt
