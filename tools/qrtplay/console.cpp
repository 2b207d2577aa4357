/*
 * Formats and writes the player's standard-error output. StatusText builds the status line from a
 * DeckStatus: clock times, pause and loop marks, per-voice mute marks and two level meters, then
 * cuts the song name to the columns the terminal leaves. Console tracks whether a status line is
 * on screen, so that Line can erase it first and EndStatus can move below it. Every write goes
 * through WriteError, which retries interrupted writes.
 */
#include "tools/qrtplay/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostio/shown_name.h"

namespace qrtplay {

namespace {

// ANSI attribute sequences; each ends in 'm', which Columns relies on to skip them.
const char* kReset = "\033[0m";
const char* kYellow = "\033[33m";
const char* kGreen = "\033[32m";
const char* kRed = "\033[31m";
const char* kBold = "\033[1m";

std::string Clock(double seconds) {
  if (seconds < 0) seconds = 0;
  // Truncated to tenths: 75.36 s gives 753 tenths, shown as "1:15.3".
  const long tenths = std::lround(std::floor(seconds * 10));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// Eight steps of 6 dB over the top 48 dB, so that quiet passages still move
// the meter; the top step (the last 6 dB below full scale) in red.
constexpr int kMeterSteps = 8;

int MeterSteps(unsigned peak) {
  if (peak == 0) return 0;
  // Full scale 32767 is about -0.0003 dB, so it lights 8 steps; 16384 is about -6.02 dB, so it
  // lights 7; a peak of 1 is about -90 dB and is clamped to 0.
  const double db = 20 * std::log10(peak / 32768.0);
  return std::clamp(static_cast<int>(std::ceil((db + 6 * kMeterSteps) / 6)), 0, kMeterSteps);
}

std::string Meter(unsigned peak, bool colour) {
  const int steps = MeterSteps(peak);
  const std::string lit(static_cast<size_t>(steps), '#');
  // Without colour the unlit steps are dots, so the bar's length still shows.
  const std::string unlit(static_cast<size_t>(kMeterSteps - steps), colour ? ' ' : '.');
  if (!colour || steps == 0) return "[" + lit + unlit + "]";
  // At most seven steps are green; only a full meter adds the eighth in red.
  const size_t green = static_cast<size_t>(std::min(steps, kMeterSteps - 1));
  std::string bar = std::string(kGreen) + lit.substr(0, green);
  if (steps == kMeterSteps) bar += std::string(kRed) + lit.substr(green);
  return "[" + bar + kReset + unlit + "]";
}

// Columns the text takes: each UTF-8 sequence one column, control
// sequences none (the names come escaped, without any).
unsigned Columns(const std::string& text) {
  unsigned columns = 0;
  bool inEscape = false;
  for (unsigned char c : text) {
    if (inEscape) {
      // An escape sequence lasts until its 'm'; bytes of the form 10xxxxxx continue a UTF-8
      // character and add no column.
      inEscape = c != 'm';
    } else if (c == 0x1B) {
      inEscape = true;
    } else if ((c & 0xC0) != 0x80) {
      ++columns;
    }
  }
  return columns;
}

unsigned TerminalWidth() {
  winsize size{};
  // Falls back to 80 columns when standard error is not a terminal or reports zero columns.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

ConsoleStyle DetectConsoleStyle(bool quiet) {
  ConsoleStyle style;
  style.statusLine = !quiet && ::isatty(STDERR_FILENO);
  const char* term = std::getenv("TERM");
  const char* noColour = std::getenv("NO_COLOR");
  // Colour needs a status line, a TERM that is set, non-empty and not "dumb", and NO_COLOR unset
  // or empty.
  style.colour = style.statusLine && term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0 &&
                 (noColour == nullptr || *noColour == '\0');
  return style;
}

std::string StatusText(const std::string& name, const DeckStatus& status, bool colour, unsigned width) {
  std::string tail;
  // A frame rate of 0 shows 0:00.0 rather than dividing by zero.
  const double position = status.frameRate ? static_cast<double>(status.frame) / status.frameRate : 0;
  const double length = status.frameRate ? static_cast<double>(status.frameCount) / status.frameRate : 0;
  tail += "  " + Clock(position) + " / " + Clock(length);
  if (status.paused) tail += colour ? std::string("  ") + kYellow + "paused" + kReset : "  paused";
  if (status.looping) tail += "  loop";
  std::string voices;
  for (unsigned v = 0; v < status.voices; ++v) {
    // Bit v of the mask belongs to voice v+1.
    const bool muted = (status.muteMask >> v & 1u) != 0;
    if (muted && colour) voices += std::string(kRed) + "-" + kReset;
    else voices += muted ? "-" : std::to_string(v + 1);
  }
  tail += "  voices " + voices;
  tail += "  L" + Meter(status.peakLeft, colour) + " R" + Meter(status.peakRight, colour);

  // The name takes what is left of the line, at least a few columns.
  const unsigned tailColumns = Columns(tail);
  // For width 80 and a 50-column tail the name gets 29 columns; on a terminal too narrow for the
  // tail plus 8, the name still gets 8 and the line may wrap.
  const unsigned room = width > tailColumns + 8 ? width - tailColumns - 1 : 8;
  std::string shown;
  size_t at = 0;
  unsigned columns = 0;
  while (at < name.size() && columns < room) {
    const size_t start = at;
    // Steps over one whole character, which counts as one column.
    playqrt::NextUtf8(name, at);
    shown.append(name, start, at - start);
    ++columns;
  }
  // The last shown character is walked back to its lead byte and replaced by "~", so the name
  // stays within room and no UTF-8 sequence is split.
  if (at < name.size() && !shown.empty()) {
    // Cut with a mark, keeping whole characters.
    size_t back = shown.size() - 1;
    while (back > 0 && (static_cast<unsigned char>(shown[back]) & 0xC0) == 0x80) --back;
    shown.erase(back);
    shown += "~";
  }
  return (colour ? std::string(kBold) + shown + kReset : shown) + tail;
}

void WriteError(const std::string& text) {
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, at, left);
    // An interrupted write is retried; any other error or a zero-byte write abandons the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= static_cast<size_t>(n);
  }
}

void Console::Line(const std::string& text) {
  // Return and erase-to-end-of-line remove the status line before the text takes its place.
  WriteError((statusShown_ ? "\r\033[K" : "") + text + "\n");
  statusShown_ = false;
}

void Console::Status(const std::string& name, const DeckStatus& status) {
  if (!style_.statusLine) return;
  // No newline, so the next redraw overwrites this one in place; the erase clears what was left of
  // a longer earlier line.
  WriteError("\r" + StatusText(name, status, style_.colour, TerminalWidth()) + "\033[K");
  statusShown_ = true;
}

void Console::EndStatus() {
  // The newline leaves the last status visible above what follows.
  if (statusShown_) WriteError("\n");
  statusShown_ = false;
}

}  // namespace qrtplay
