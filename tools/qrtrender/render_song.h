#pragma once

// Renders one song into its output.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tools/qrtrender/options.h"
#include "tools/qrtrender/output_names.h"

namespace qrtrender {

// Thrown when the output is a pipe whose reader has gone away.
struct ReaderGone {};

// Thrown for a song that could not be rendered; what() is its line for the
// console ("song: reason" or "song: output: reason").
class SongFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the progress bar reads while the workers render.
struct RenderCounters {
  std::atomic<uint64_t> framesDone{0};     // sample frames written
  std::atomic<uint64_t> framesPlanned{0};  // sample frames the songs opened so far will write
  std::atomic<size_t> songsPlanned{0};     // songs whose frames are in framesPlanned
};

// Checks the song completely before its output is touched, so a rejected
// song creates, truncates and replaces nothing. Adds its planned sample
// frames to the counters once it knows them, and each block's as it is
// written; a song that fails takes back what it will not write. Throws
// SongFailed for a song or an output that failed, playqrt::StopRequested on a
// stop signal and ReaderGone when the output's reader went away; the
// unfinished output is gone in every case.
void RenderSong(const std::string& songPath, const PlannedOutput& output, const Options& options,
                RenderCounters* counters);

}  // namespace qrtrender
