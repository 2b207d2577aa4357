#pragma once

// Standard error, shared by the rendering threads' error lines and the
// main thread's progress bar: each line is written whole, and an error line
// first clears the progress bar so that the two never run into each other.

#include <cstdint>
#include <mutex>
#include <string>

namespace qrtrender {

class Console {
 public:
  // `progress`: whether a progress bar is drawn at all (standard error is a
  // terminal and -q was not given).
  explicit Console(bool progress) : progress_(progress) {}

  // "name: reason" on a line of its own.
  void Error(const std::string& line);

  // Redraws the progress bar in place.
  void Progress(size_t filesDone, size_t filesTotal, double audioSeconds, double wallSeconds);

  // Ends the progress bar's line, if one is shown.
  void EndProgress();

 private:
  void WriteLocked(const std::string& text);

  std::mutex lock_;
  bool progress_;
  bool barShown_ = false;
};

}  // namespace qrtrender
