/*
 * Formats the one-line terminal progress display and the closing summary from a VideoProgress and
 * the wall-clock seconds spent so far. ProgressLine draws a 20-character bar from the share of
 * pictures written, estimates the time left, and reports speed as video seconds per wall second.
 * SummaryLine gives the totals. Both fill fixed 200-byte buffers with snprintf, which cuts off any
 * longer text.
 */
#include "tools/qrtscope/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qrtscope {

namespace {

// m:ss, or h:mm:ss from an hour on.
std::string Clock(double seconds) {
  // Negative input is clamped to 0 and the rest rounded to the nearest second: 59.6 gives 60,
  // shown "1:00"; 3725 gives "1:02:05".
  const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

// Yields 0 instead of dividing when no wall time has passed yet.
double Ratio(double amount, double seconds) { return seconds > 0 ? amount / seconds : 0.0; }

}  // namespace

std::string ProgressLine(const VideoProgress& p, double wallSeconds) {
  constexpr int kWidth = 20;
  // A total of 0 counts as complete, and the fraction never exceeds 1.
  const double fraction =
      p.picturesTotal > 0 ? std::min(1.0, static_cast<double>(p.pictures) / static_cast<double>(p.picturesTotal)) : 1.0;
  // Truncates: 0.25 * 20 gives 5 '#' and 15 '-'.
  const int filled = static_cast<int>(fraction * kWidth);
  // Scales the elapsed time by remaining over written pictures: 900 of 3600 after 45 s gives 45 *
  // 2700 / 900 = 135 s, "2:15".
  const std::string left =
      p.pictures > 0 ? Clock(wallSeconds * static_cast<double>(p.picturesTotal - std::min(p.pictures, p.picturesTotal)) /
                             static_cast<double>(p.pictures))
                     : "--:--";
  char line[200];
  // %.*s takes the first `filled` and `kWidth - filled` characters of two 20-character literals;
  // the percentage is truncated, not rounded.
  std::snprintf(line, sizeof line, "[%.*s%.*s] %3d%%  %.1f of %.1f s  %llu/%llu pictures  %s left  %.1fx real time",
                filled, "####################", kWidth - filled, "--------------------",
                static_cast<int>(fraction * 100), p.secondsDone, p.secondsTotal,
                static_cast<unsigned long long>(p.pictures), static_cast<unsigned long long>(p.picturesTotal),
                left.c_str(), Ratio(p.secondsDone, wallSeconds));
  return line;
}

std::string SummaryLine(const VideoProgress& p, double wallSeconds) {
  char line[200];
  // Pictures per second is rounded to a whole number by %.0f.
  std::snprintf(line, sizeof line, "%llu pictures, %.1f s of video in %.1f s, %.1fx real time (%.0f pictures/s)",
                static_cast<unsigned long long>(p.pictures), p.secondsDone, wallSeconds,
                Ratio(p.secondsDone, wallSeconds), Ratio(static_cast<double>(p.pictures), wallSeconds));
  return line;
}

}  // namespace qrtscope
