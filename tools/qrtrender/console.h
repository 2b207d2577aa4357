#pragma once

// Standard error, shared by the rendering threads' error lines and the
// main thread's progress bar: each line is written whole, and an error line
// first clears the progress bar so that the two never run into each other.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace qrtrender {

// Where a batch stands. A song's length is known once a worker has opened
// it; until every song has been taken by a worker, the total is estimated
// from the average length of those known.
struct BatchProgress {
  size_t filesDone = 0;     // finished, rendered or failed
  size_t filesStarted = 0;  // taken by a worker
  size_t filesPlanned = 0;  // opened, their lengths in framesPlanned
  size_t filesTotal = 0;
  size_t failures = 0;
  uint64_t framesDone = 0;     // sample frames written
  uint64_t framesPlanned = 0;  // sample frames the started songs write (less what failed songs left)
  unsigned sampleRate = 48000;
  double wallSeconds = 0;
};

// "[#####---------------]  25%  15.0 of 60.0 s of audio  1/4 files  0:03 left  300x real time";
// "of ~60.0 s" while the total is an estimate, "--:-- left" before anything
// was written.
std::string ProgressLine(const BatchProgress& progress);

// "4 files, 271.3 s of audio in 0.8 s, 339x real time"; with failures
// "3 of 4 files, ...".
std::string SummaryLine(const BatchProgress& progress);

class Console {
 public:
  // `progress`: whether a progress bar is drawn at all (standard error is a
  // terminal and -q was not given).
  explicit Console(bool progress) : progress_(progress) {}

  // "name: reason" on a line of its own.
  void Error(const std::string& line);

  // Redraws the progress bar in place.
  void Progress(const BatchProgress& progress);

  // Replaces the progress bar with the summary line, which stays.
  void Summary(const BatchProgress& progress);

  // Ends the progress bar's line, if one is shown (a batch cut short).
  void EndProgress();

 private:
  void WriteLocked(const std::string& text);

  std::mutex lock_;
  bool progress_;
  bool barShown_ = false;
};

}  // namespace qrtrender
