#pragma once

// The command line of qrtplay, parsed with getopt_long.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrtplay {

enum class Action { Play, Help, Version };

struct Options {
  Action action = Action::Play;
  std::vector<std::string> inputs;  // songs and folders, in the order given
  bool recursive = false;           // -r: folders' sub-folders too
  bool shuffle = false;
  std::optional<uint64_t> seed;     // --seed; otherwise the time seeds the shuffle
  int repeat = 0;                   // -1: --loop, the loop section plays until --length or a key
  double fadeSeconds = 0;
  std::optional<double> lengthSeconds;
  std::string output;               // -o: a WAV file, or - for standard output; empty: the sound device
  std::string driver;               // --driver: SDL's audio driver
  bool paused = false;              // --paused: the first song waits for Space
  bool quiet = false;               // -q: no status line and no info text
};

struct ParsedCommandLine {
  Options options;
  std::string error;  // not empty: a usage error, reported with exit code 2
};

// Parses argv (argv[0] is the program's name). Options and songs may come
// in any order; "--" ends the options.
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// The --help text.
std::string UsageText();

// The keys, as --help, the man page and the '?' key show them.
std::string KeysText();

}  // namespace qrtplay
