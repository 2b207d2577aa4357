#include "tools/cli/number_forms.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace qrtcli {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool ParseWholeNumber(std::string_view text, long low, long high, long* out) {
  const bool negative = low < 0 && !text.empty() && text.front() == '-';
  if (!AllDigits(negative ? text.substr(1) : text)) return false;
  // Only digits (and the one '-') are left: from_chars reads them whole and
  // reports a value beyond a long instead of wrapping it.
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseDecimal(std::string_view text, double* out) {
  const size_t dot = text.find('.');
  if (!AllDigits(text.substr(0, dot))) return false;
  if (dot != std::string_view::npos && !AllDigits(text.substr(dot + 1))) return false;
  // Only digits and at most one point are left, which strtod reads whole
  // (the programs keep the C locale, whose decimal point is '.').
  *out = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

bool ParseTime(std::string_view text, double high, double* out) {
  const size_t colon = text.find(':');
  double seconds;
  if (colon == std::string_view::npos) {
    if (!ParseDecimal(text, &seconds)) return false;
  } else {
    const std::string_view minutes = text.substr(0, colon);
    double part;
    if (!AllDigits(minutes) || minutes.size() > 9 || !ParseDecimal(text.substr(colon + 1), &part) || part >= 60) {
      return false;
    }
    seconds = std::strtod(std::string(minutes).c_str(), nullptr) * 60 + part;
  }
  if (seconds > high) return false;
  *out = seconds;
  return true;
}

}  // namespace qrtcli
