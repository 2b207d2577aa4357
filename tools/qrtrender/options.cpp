#include "tools/qrtrender/options.h"

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace qrtrender {

namespace {

enum LongOnly { kRepeat = 256, kFade, kLength, kStart, kMute, kInfo, kJson, kForce, kFormats, kQuality, kCompression };

const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, 'f'},
    {"rate", required_argument, nullptr, 'r'},
    {"repeat", required_argument, nullptr, kRepeat},
    {"fade", required_argument, nullptr, kFade},
    {"length", required_argument, nullptr, kLength},
    {"start", required_argument, nullptr, kStart},
    {"quality", required_argument, nullptr, kQuality},
    {"compression", required_argument, nullptr, kCompression},
    {"mute", required_argument, nullptr, kMute},
    {"info", no_argument, nullptr, kInfo},
    {"json", no_argument, nullptr, kJson},
    {"jobs", required_argument, nullptr, 'j'},
    {"force", no_argument, nullptr, kForce},
    {"quiet", no_argument, nullptr, 'q'},
    {"formats", no_argument, nullptr, kFormats},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with an optional fraction: "90", "2.5".
bool ParseDecimal(std::string_view text, double* out) {
  const size_t dot = text.find('.');
  if (!AllDigits(text.substr(0, dot))) return false;
  if (dot != std::string_view::npos && !AllDigits(text.substr(dot + 1))) return false;
  // Only digits and at most one point are left, which strtod reads whole
  // (the program keeps the C locale, whose decimal point is '.').
  *out = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

// "1,3,8": voice numbers from 1 to 8.
bool ParseMute(const std::string& text, unsigned* mask) {
  unsigned result = 0;
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    long voice;
    if (!ParseWholeNumber(item.c_str(), 1, 8, &voice)) return false;
    result |= 1u << (voice - 1);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  *mask = result;
  return true;
}

// Ten days: longer renders are surely a typo, and the sample counts of any
// length up to it fit every calculation with room to spare.
constexpr double kMaxSeconds = 10 * 24 * 3600;

}  // namespace

bool ParseWholeNumber(const char* text, long low, long high, long* out) {
  std::string_view digits(text);
  const bool negative = low < 0 && !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  // Eighteen digits always fit a long; more are out of any range here.
  if (!AllDigits(digits) || digits.size() > 18) return false;
  long value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  if (negative) value = -value;
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseTime(const char* text, double high, double* out) {
  const std::string_view time(text);
  const size_t colon = time.find(':');
  double seconds;
  if (colon == std::string_view::npos) {
    if (!ParseDecimal(time, &seconds)) return false;
  } else {
    const std::string_view minutes = time.substr(0, colon);
    double part;
    if (!AllDigits(minutes) || minutes.size() > 9 || !ParseDecimal(time.substr(colon + 1), &part) || part >= 60) {
      return false;
    }
    seconds = std::stod(std::string(minutes)) * 60 + part;
  }
  if (seconds > high) return false;
  *out = seconds;
  return true;
}

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  bool info = false;
  bool outputGiven = false;
  optind = 0;  // full re-initialisation, so that the parser can run more than once
  opterr = 0;  // the messages below replace getopt's own
  for (;;) {
    // The leading ':' makes a missing value ':' rather than '?'.
    const int c = getopt_long(argc, argv, ":o:f:r:j:qhV", kLongOptions, nullptr);
    if (c == -1) break;
    long number;
    switch (c) {
      case 'o':
        o.output = optarg;
        outputGiven = true;
        if (o.output.empty()) return fail("-o needs a file, a folder or -");
        break;
      case 'f':
        o.format = FormatFromName(optarg);
        if (!o.format) return fail(std::string("unknown format '") + optarg + "' (see --formats)");
        break;
      case 'r':
        if (!ParseWholeNumber(optarg, 8000, 65535, &number)) return fail("--rate takes 8000 to 65535 Hz");
        o.sampleRate = static_cast<unsigned>(number);
        break;
      case kRepeat:
        if (!ParseWholeNumber(optarg, -1, std::numeric_limits<int>::max(), &number)) {
          return fail("--repeat takes a count from 0 up, or -1 for endless");
        }
        o.repeat = static_cast<int>(number);
        break;
      case kFade:
        if (!ParseTime(optarg, kMaxSeconds, &o.fadeSeconds)) return fail("--fade takes a time from 0 up, such as 5 or 0:02.5");
        break;
      case kLength: {
        double seconds;
        if (!ParseTime(optarg, kMaxSeconds, &seconds) || seconds <= 0) {
          return fail("--length takes a time above 0 and up to 864000 seconds, such as 90, 2.5 or 1:30");
        }
        o.lengthSeconds = seconds;
        break;
      }
      case kStart:
        if (!ParseTime(optarg, kMaxSeconds, &o.startSeconds)) {
          return fail("--start takes a time from 0 up, such as 90, 2.5 or 1:30");
        }
        break;
      case kQuality: {
        double quality;
        if (!ParseDecimal(optarg, &quality) || quality > 1) return fail("--quality takes 0 to 1, such as 0.6");
        o.quality = quality;
        break;
      }
      case kCompression:
        if (!ParseWholeNumber(optarg, 0, 8, &number)) return fail("--compression takes a level from 0 to 8");
        o.compression = static_cast<int>(number);
        break;
      case kMute:
        if (!ParseMute(optarg, &o.muteMask)) return fail("--mute takes voice numbers from 1 to 8, such as 1,3,8");
        break;
      case kInfo:
        info = true;
        break;
      case kJson:
        info = true;
        o.json = true;
        break;
      case 'j':
        if (!ParseWholeNumber(optarg, 1, 1024, &number)) return fail("-j takes a count from 1 to 1024");
        o.jobs = static_cast<unsigned>(number);
        break;
      case kForce:
        o.force = true;
        break;
      case 'q':
        o.quiet = true;
        break;
      case kFormats:
        o.action = Action::ListFormats;
        break;
      case 'h':
        o.action = Action::Help;
        return parsed;
      case 'V':
        o.action = Action::Version;
        return parsed;
      default: {
        // A long option is the word getopt just passed (without any value);
        // a short one is optopt, which may sit inside a cluster such as -qx.
        const std::string last = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        const std::string word = last.rfind("--", 0) == 0 ? last.substr(0, last.find('='))
                                                          : std::string("-") + static_cast<char>(optopt);
        if (c == ':') return fail("option " + word + " needs a value");
        return fail("unknown option " + word);
      }
    }
  }
  if (o.action == Action::ListFormats) return parsed;
  for (int i = optind; i < argc; ++i) o.songs.emplace_back(argv[i]);
  if (info) {
    o.action = Action::Info;
    if (outputGiven) return fail("--info prints to standard output; it takes no -o");
  }
  if (o.songs.empty()) return fail("no song given");
  if (o.action == Action::Render && o.repeat < 0 && !o.lengthSeconds) {
    return fail("--repeat -1 loops for ever; give --length too");
  }
  // A length that rounds to no sample frame at all would write an empty file.
  if (o.lengthSeconds && std::llround(*o.lengthSeconds * o.sampleRate) < 1) {
    return fail("--length is shorter than one sample frame at " + std::to_string(o.sampleRate) + " Hz");
  }
  return parsed;
}

std::string UsageText() {
  return "Usage: qrtrender [OPTION]... SONG...\n"
         "Renders songs to audio files, or prints what they hold.\n"
         "\n"
         "  -o, --output=TARGET  FILE for one song; FOLDER/ or a name with {name} for many;\n"
         "                       - for standard output. Default: next to each song.\n"
         "  -f, --format=NAME    wav, flac, vorbis (ogg), opus, mp3 or raw (bare s16le\n"
         "                       stereo); default: from the output's extension, else wav\n"
         "  -r, --rate=HZ        sample rate, 8000 to 65535 (default 48000)\n"
         "      --repeat=N       play the loop section N more times (default 0);\n"
         "                       -1 loops until --length\n"
         "      --start=TIME     begin at the song frame that holds TIME\n"
         "      --length=TIME    stop after TIME of audio, or at the song's end\n"
         "      --fade=TIME      fade out linearly over the last TIME\n"
         "      --mute=LIST      silence voices, such as 1,3,8\n"
         "      --quality=Q      vorbis, opus, mp3: 0 (smallest) to 1 (best), a variable\n"
         "                       bitrate (default: vorbis 0.4, mp3 0.6, opus its own)\n"
         "      --compression=N  flac: 0 (fastest) to 8 (smallest) (default 5)\n"
         "  -j, --jobs=N         songs rendered at once (default: one per core)\n"
         "      --force          replace outputs that exist\n"
         "  -q, --quiet          no progress bar\n"
         "      --info           print each song's header and info text, render nothing\n"
         "      --json           the same as one JSON object per line\n"
         "      --formats        list the formats this build can write\n"
         "  -h, --help           this text\n"
         "  -V, --version        the program's and the library's version\n"
         "\n"
         "TIME is seconds (90, 2.5) or minutes and seconds (1:30, 1:30.25).\n"
         "Exit status: 0 every song done, 1 some song failed, 2 a usage error.\n";
}

}  // namespace qrtrender
