#pragma once

// The command line of qrtrender, parsed with getopt_long.

#include <optional>
#include <string>
#include <vector>

#include "tools/qrtrender/audio_format.h"

namespace qrtrender {

enum class Action { Render, Info, Help, Version, ListFormats };

struct Options {
  Action action = Action::Render;
  std::vector<std::string> songs;
  std::string output;  // -o; empty: next to each song
  std::optional<AudioFormat> format;  // --format; otherwise from the output's name
  unsigned sampleRate = 48000;
  int repeat = 0;  // -1: the loop section plays until --length ends it
  double fadeSeconds = 0;
  std::optional<double> lengthSeconds;
  double startSeconds = 0;  // --start: where in the song the render begins
  unsigned muteMask = 0;  // bit v mutes voice v + 1
  bool stems = false;     // --stems: each voice in a file of its own too
  bool json = false;
  bool force = false;
  bool quiet = false;
  unsigned jobs = 0;  // 0: one per core
  std::optional<double> quality;   // --quality, 0 to 1
  std::optional<int> compression;  // --compression, 0 to 8
};

struct ParsedCommandLine {
  Options options;
  std::string error;  // not empty: a usage error, to be reported with exit code 2
};

// Parses argv (argv[0] is the program's name). Options and songs may come
// in any order; "--" ends the options.
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// The --help text.
std::string UsageText();

}  // namespace qrtrender
