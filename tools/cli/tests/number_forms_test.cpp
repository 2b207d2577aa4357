// The number forms of the command-line clients' options.
#include <gtest/gtest.h>

#include <climits>

#include "tools/cli/number_forms.h"

namespace qrtcli {
namespace {

// Each case gives the text, the range, whether it is taken and the value, covering leading zeros,
// a '-' allowed only when low is below 0, the edge of a long, and forms other parsers accept, such
// as '+', spaces, hex and exponents.
TEST(NumberForms, WholeNumbersAreDigitsWithinTheRange) {
  const struct {
    const char* text;
    long low, high;
    bool accepted;
    long expected;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"007", 0, 10, true, 7},
      {"-1", -1, 10, true, -1},
      {"-0", -1, 10, true, 0},
      {"-1", 0, 10, false, 0},   // a '-' only where the range goes below 0
      {"-2", -1, 10, false, 0},
      {"11", 0, 10, false, 0},
      {"9223372036854775807", 0, LONG_MAX, true, LONG_MAX},
      {"9223372036854775808", 0, LONG_MAX, false, 0},  // beyond a long: refused, not wrapped
      {"99999999999999999999999", 0, LONG_MAX, false, 0},
      {"", 0, 10, false, 0},
      {"-", -1, 10, false, 0},
      {"+1", 0, 10, false, 0},
      {" 1", 0, 10, false, 0},
      {"1 ", 0, 10, false, 0},
      {"0x1", 0, 10, false, 0},
      {"1e1", 0, 100, false, 0},
      {"1.0", 0, 10, false, 0},
      {"--1", -1, 10, false, 0},
  };
  for (const auto& c : cases) {
    // The value starts at a marker, so the check below also proves that a refused text leaves the
    // out-parameter untouched.
    long value = 12345;
    EXPECT_EQ(ParseWholeNumber(c.text, c.low, c.high, &value), c.accepted) << "'" << c.text << "'";
    EXPECT_EQ(value, c.accepted ? c.expected : 12345) << "'" << c.text << "'";
  }
}

// The cases reach the highest time, 864000 seconds, in both forms, and refuse anything past it,
// seconds of 60 or more, an empty part on either side of the colon, a second colon, and minutes
// longer than nine digits.
TEST(NumberForms, TimesAreSecondsOrMinutesAndSeconds) {
  const struct {
    const char* text;
    bool accepted;
    double expected;
  } cases[] = {
      {"90", true, 90},       {"2.5", true, 2.5},       {"1:30", true, 90},   {"1:30.25", true, 90.25},
      {"0:00.5", true, 0.5},  {"100:00", true, 6000},   {"0", true, 0},       {"864000", true, 864000},
      {"14400:00", true, 864000},
      {"864000.5", false, 0}, {"14400:00.5", false, 0},  // beyond the highest time
      {"1:60", false, 0},     {"1:", false, 0},         {":30", false, 0},    {"1:2:3", false, 0},
      {".5", false, 0},       {"5.", false, 0},         {"1,5", false, 0},    {"1e2", false, 0},
      {"0x10", false, 0},     {" 10", false, 0},        {"+10", false, 0},    {"-1", false, 0},
      {"inf", false, 0},      {"nan", false, 0},        {"", false, 0},       {"1234567890:00", false, 0},
  };
  for (const auto& c : cases) {
    double value = -7;
    EXPECT_EQ(ParseTime(c.text, kMaxSeconds, &value), c.accepted) << "'" << c.text << "'";
    EXPECT_EQ(value, c.accepted ? c.expected : -7) << "'" << c.text << "'";
  }
}

// A decimal needs digits on both sides of a point, and a sign, an exponent, a second point or a
// comma is refused.
TEST(NumberForms, DecimalsHaveDigitsOnBothSidesOfThePoint) {
  double value = 0;
  EXPECT_TRUE(ParseDecimal("0.25", &value));
  EXPECT_EQ(value, 0.25);
  EXPECT_TRUE(ParseDecimal("1", &value));
  EXPECT_EQ(value, 1);
  for (const char* text : {"", ".", ".5", "5.", "1.2.3", "5e-1", "-0.5", "0,5"}) {
    EXPECT_FALSE(ParseDecimal(text, &value)) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace qrtcli
