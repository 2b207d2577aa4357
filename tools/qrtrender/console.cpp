#include "tools/qrtrender/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace qrtrender {

namespace {

// The total the bar counts towards: exact once every song was opened,
// otherwise the songs not yet opened are taken to last as long as the
// average of those that were.
double TotalFrames(const BatchProgress& p, bool* estimated) {
  *estimated = p.filesStarted < p.filesTotal;
  if (!*estimated || p.filesPlanned == 0) return static_cast<double>(p.framesPlanned);
  const double average = static_cast<double>(p.framesPlanned) / static_cast<double>(p.filesPlanned);
  return static_cast<double>(p.framesPlanned) + average * static_cast<double>(p.filesTotal - p.filesStarted);
}

// m:ss, or h:mm:ss from an hour on.
std::string Clock(double seconds) {
  const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

double Speed(double audioSeconds, double wallSeconds) { return wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0; }

}  // namespace

std::string ProgressLine(const BatchProgress& p) {
  constexpr int kWidth = 20;
  bool estimated = false;
  const double total = TotalFrames(p, &estimated);
  const double done = static_cast<double>(p.framesDone);
  const double fraction = total > 0 ? std::min(1.0, done / total) : (p.filesDone == p.filesTotal ? 1.0 : 0.0);
  const int filled = static_cast<int>(fraction * kWidth);
  // The time left at the speed so far.
  const std::string left = done > 0 ? Clock(p.wallSeconds * (total - std::min(done, total)) / done) : "--:--";
  char line[200];
  std::snprintf(line, sizeof line, "[%.*s%.*s] %3d%%  %.1f of %s%.1f s of audio  %zu/%zu files  %s left  %.0fx real time",
                filled, "####################", kWidth - filled, "--------------------",
                static_cast<int>(fraction * 100), done / p.sampleRate, estimated ? "~" : "", total / p.sampleRate,
                p.filesDone, p.filesTotal, left.c_str(), Speed(done / p.sampleRate, p.wallSeconds));
  return line;
}

std::string SummaryLine(const BatchProgress& p) {
  const double audio = static_cast<double>(p.framesDone) / p.sampleRate;
  const size_t rendered = p.filesDone - std::min(p.failures, p.filesDone);
  std::string files = p.failures == 0 ? std::to_string(rendered) + (rendered == 1 ? " file" : " files")
                                      : std::to_string(rendered) + " of " + std::to_string(p.filesTotal) + " files";
  char line[200];
  std::snprintf(line, sizeof line, "%s, %.1f s of audio in %.1f s, %.0fx real time", files.c_str(), audio,
                p.wallSeconds, Speed(audio, p.wallSeconds));
  return line;
}

void Console::WriteLocked(const std::string& text) {
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    // Windows' write() takes an unsigned int count: a chunk always fits.
    const ssize_t n = ::write(2, at, static_cast<unsigned>(std::min<size_t>(left, 1 << 20)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere else to report a failing standard error
    at += n;
    left -= static_cast<size_t>(n);
  }
}

void Console::Error(const std::string& line) {
  std::lock_guard lock(lock_);
  WriteLocked((barShown_ ? "\r\033[K" : "") + line + "\n");
  barShown_ = false;  // drawn again on the next update
}

void Console::Progress(const BatchProgress& progress) {
  if (!progress_) return;
  const std::string line = "\r" + ProgressLine(progress) + "\033[K";
  std::lock_guard lock(lock_);
  WriteLocked(line);
  barShown_ = true;
}

void Console::Summary(const BatchProgress& progress) {
  if (!progress_) return;
  const std::string line = "\r" + SummaryLine(progress) + "\033[K\n";
  std::lock_guard lock(lock_);
  WriteLocked(line);
  barShown_ = false;
}

void Console::EndProgress() {
  std::lock_guard lock(lock_);
  if (barShown_) WriteLocked("\n");
  barShown_ = false;
}

}  // namespace qrtrender
