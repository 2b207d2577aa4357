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
  // With --stems: entry v is the file of voice v + 1, for all 8 voices (a
  // song uses those of its own voices); in the format of the mix.
  std::vector<std::string> stems;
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
// With --stems each voice's file is named after the mix's, ".voiceN" put
// before its extension (song.flac, song.voice1.flac), or, where -o holds
// {voice}, with {voice} replaced by the voice's number (the mix's by
// "mix"). {voice} without --stems, and --stems to standard output, are
// usage errors; no two files of the whole plan may have the same name.
OutputPlan PlanOutputs(const Options& options);

// The name of voice `voice`'s file (1..8) beside the mix `mixPath`:
// ".voiceN" before the file name's extension, or at its end without one.
std::string StemPath(const std::string& mixPath, int voice);

// The song's file name without folder and without its last extension; the
// whole file name where that would leave "." or "..".
std::string SongStem(const std::string& songPath);

}  // namespace qrtrender
