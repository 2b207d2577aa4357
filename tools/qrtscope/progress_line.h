#pragma once

// The progress bar qrtscope draws on a terminal while it works.

#include <string>

#include "tools/qrtscope/render_video.h"

namespace qrtscope {

// "[#####---------------]  25%  15.0 of 60.0 s  900/3600 pictures  0:45 left  1.3x real time";
// "--:-- left" before the first picture.
std::string ProgressLine(const VideoProgress& progress, double wallSeconds);

// "3600 pictures, 60.0 s of video in 45.2 s, 1.3x real time (80 pictures/s)".
std::string SummaryLine(const VideoProgress& progress, double wallSeconds);

}  // namespace qrtscope
