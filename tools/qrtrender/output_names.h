#pragma once

// Where each song's audio goes, decided from -o and --format before anything
// is rendered, so that a mistake in the command line costs nothing.

#include <string>
#include <vector>

#include "tools/qrtrender/audio_format.h"
#include "tools/qrtrender/options.h"

namespace qrtrender {

struct PlannedOutput {
  std::string path;  // "-" for standard output
  AudioFormat format = AudioFormat::Wav;
};

struct OutputPlan {
  std::vector<PlannedOutput> outputs;  // one per song, in the songs' order
  std::string error;  // not empty: a usage error
};

// -o -           standard output (one song only); -o /dev/stdout the same
// (none)         next to each song, its extension replaced by the format's;
//                a song that is not a regular file (/dev/stdin) needs -o
// -o DIR/        DIR/<song's name>.<ext>, also for an existing folder without the slash
// -o PATTERN     every {name} replaced by the song's name without extension
// -o FILE        that file (one song only)
// The format is --format when given, otherwise the output name's extension,
// otherwise WAV where the name is made here.
OutputPlan PlanOutputs(const Options& options);

// The song's file name without folder and without its last extension; the
// whole file name where that would leave "." or "..".
std::string SongStem(const std::string& songPath);

}  // namespace qrtrender
