#pragma once

// Makes the video of one song: renders the sound block by block, one block
// per picture, traces every voice's share and writes pictures and sound to
// the MP4 file.

#include <cstdint>
#include <functional>
#include <string>

#include "tools/qrtscope/options.h"

namespace qrtscope {

struct VideoProgress {
  uint64_t pictures = 0;       // written so far
  uint64_t picturesTotal = 0;
  double secondsDone = 0;      // of the song's sound
  double secondsTotal = 0;
};

// Checks the song completely before the output is touched, so that a
// rejected song creates, truncates and replaces nothing; the unfinished
// file is gone on any failure. Returns an empty string on success, else the
// error line ("song: reason" or "video: reason"). Calls `progress` after
// each picture. Throws playqrt::StopRequested on a stop signal.
std::string RenderVideo(const Options& options, const std::function<void(const VideoProgress&)>& progress);

}  // namespace qrtscope
