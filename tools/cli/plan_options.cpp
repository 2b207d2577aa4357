/*
 * Turns each render-plan option's text into a value through the shared number forms, writing the
 * out-parameter only when the text is taken and otherwise returning the usage message.
 */
#include "tools/cli/plan_options.h"

#include <limits>
#include <string_view>

#include "tools/cli/number_forms.h"

namespace qrtcli {

std::string ParseRepeatOption(const char* text, int* repeat) {
  long number;
  // The range starts at -1, so a leading '-' is let through, but only "-1" (or "-0") then fits the
  // range.
  if (!ParseWholeNumber(text, -1, std::numeric_limits<int>::max(), &number)) {
    return "--repeat takes a count from 0 up, or -1 for endless";
  }
  *repeat = static_cast<int>(number);
  return "";
}

std::string ParseFadeOption(const char* text, double* seconds) {
  if (!ParseTime(text, kMaxSeconds, seconds)) return "--fade takes a time from 0 up, such as 5 or 0:02.5";
  return "";
}

std::string ParseLengthOption(const char* text, std::optional<double>* seconds) {
  double value;
  // ParseTime itself accepts 0, so a zero length is refused here.
  if (!ParseTime(text, kMaxSeconds, &value) || value <= 0) {
    return "--length takes a time above 0 and up to 864000 seconds, such as 90, 2.5 or 1:30";
  }
  *seconds = value;
  return "";
}

std::string ParseMuteOption(const char* text, unsigned* mask) {
  const std::string_view list(text);
  unsigned result = 0;
  size_t at = 0;
  for (;;) {
    const size_t comma = list.find(',', at);
    const std::string_view item = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    long voice;
    if (!ParseWholeNumber(item, 1, 8, &voice)) return "--mute takes voice numbers from 1 to 8, such as 1,3,8";
    // Voice 1 is bit 0, so "1,3,8" gives 0b10000101; a repeated voice sets its bit again, and an
    // empty item, as in "1,,3" or a trailing comma, fails ParseWholeNumber.
    result |= 1u << (voice - 1);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  *mask = result;
  return "";
}

}  // namespace qrtcli
