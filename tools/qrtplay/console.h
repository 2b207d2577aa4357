#pragma once

// Standard error: the lines about songs (rejected ones, the info text), and
// when it is a terminal the status line, redrawn in place with a carriage
// return and erase-to-end-of-line, so that it never flickers. A line about a
// song first clears the status line; the next redraw brings it back.

#include <string>

#include "tools/qrtplay/deck.h"

namespace qrtplay {

struct ConsoleStyle {
  bool statusLine = false;  // standard error is a terminal and -q was not given
  bool colour = false;      // the terminal has colours and NO_COLOR is not set
};

// From standard error, TERM and NO_COLOR.
ConsoleStyle DetectConsoleStyle(bool quiet);

// The status line's text (without the redraw's control sequences): the
// song's name, position and length, loop and pause, muted voices and the
// mix's level per channel. `width` is the terminal's; the name is cut to
// fit it.
std::string StatusText(const std::string& name, const DeckStatus& status, bool colour, unsigned width);

class Console {
 public:
  explicit Console(ConsoleStyle style) : style_(style) {}
  ~Console() { EndStatus(); }

  bool ShowsStatus() const { return style_.statusLine; }
  // A line of its own.
  void Line(const std::string& text);
  void Status(const std::string& name, const DeckStatus& status);
  // Leaves the status line as it is and moves to the next line.
  void EndStatus();

 private:
  ConsoleStyle style_;
  bool statusShown_ = false;
};

// Writes all of `text` to standard error (nowhere to report a failure).
void WriteError(const std::string& text);

}  // namespace qrtplay
