#pragma once

// The command line of qrtscope, parsed with getopt_long.

#include <optional>
#include <string>

namespace qrtscope {

enum class Action { Render, Help, Version };

// A colour with components from 0 to 1, as Cairo takes them.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
};

struct Options {
  Action action = Action::Render;
  std::string song;
  std::string output;
  unsigned width = 1920;
  unsigned height = 1080;
  unsigned fps = 60;
  unsigned columns = 0;  // 0: chosen from the number of panels
  bool mix = false;      // a panel of the mix below the voices
  double windowMs = 25;  // the stretch of sound each panel shows
  Color background{0.04, 0.05, 0.07};
  Color trace{0.35, 1.0, 0.55};
  std::string preset = "veryfast";  // x264's speed and size trade-off
  int repeat = 0;  // -1: the loop section plays until --length ends it
  double fadeSeconds = 0;
  std::optional<double> lengthSeconds;
  unsigned muteMask = 0;  // bit v mutes voice v + 1
  bool force = false;
  bool quiet = false;
};

struct ParsedCommandLine {
  Options options;
  std::string error;  // not empty: a usage error, to be reported with exit code 2
};

// Parses argv (argv[0] is the program's name): options in any order, then
// the song and the video file.
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// "#RRGGBB" or "RRGGBB", hexadecimal digits in either case.
std::optional<Color> ParseColor(const std::string& text);

// "WIDTHxHEIGHT": even numbers (the chroma planes of yuv420p are half the
// size) from 16 to 7680 wide and 16 to 4320 high.
bool ParseSize(const std::string& text, unsigned* width, unsigned* height);

// The --help text.
std::string UsageText();

}  // namespace qrtscope
