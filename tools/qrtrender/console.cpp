#include "tools/qrtrender/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qrtrender {

void Console::WriteLocked(const std::string& text) {
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(2, at, left);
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

void Console::Progress(size_t filesDone, size_t filesTotal, double audioSeconds, double wallSeconds) {
  if (!progress_) return;
  constexpr int kWidth = 20;
  const int filled = filesTotal == 0 ? kWidth : static_cast<int>(filesDone * kWidth / filesTotal);
  char line[160];
  std::snprintf(line, sizeof line, "\r[%.*s%.*s] %zu/%zu files  %.1f s of audio  %.0fx real time\033[K", filled,
                "####################", kWidth - filled, "--------------------", filesDone, filesTotal, audioSeconds,
                wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0);
  std::lock_guard lock(lock_);
  WriteLocked(line);
  barShown_ = true;
}

void Console::EndProgress() {
  std::lock_guard lock(lock_);
  if (barShown_) WriteLocked("\n");
  barShown_ = false;
}

}  // namespace qrtrender
