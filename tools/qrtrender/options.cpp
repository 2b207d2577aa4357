/*
 * Turns argv into Options with getopt_long, checking each value as it is read; the first bad value
 * ends parsing with its message as a usage error. Help and version return at once. List-formats
 * skips the checks on songs. Otherwise the remaining arguments become songs, and rules that join
 * several options are checked after the loop. UsageText is the help text that describes these
 * options.
 */
#include "tools/qrtrender/options.h"

#include <getopt.h>

#include <cmath>

#include "tools/cli/getopt_error.h"
#include "tools/cli/number_forms.h"
#include "tools/cli/plan_options.h"

namespace qrtrender {

namespace {

using qrtcli::kMaxSeconds;
using qrtcli::ParseDecimal;
using qrtcli::ParseTime;
using qrtcli::ParseWholeNumber;

// Long-only options take codes from 256 up, above every single-character code, so that one switch
// can tell them from the short options.
enum LongOnly { kRepeat = 256, kFade, kLength, kStart, kMute, kInfo, kJson, kForce, kFormats, kQuality, kCompression, kStems };

// The all-null entry ends the table for getopt_long. A null flag pointer makes getopt_long return
// the fourth field, which selects the case below.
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
    {"stems", no_argument, nullptr, kStems},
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

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  // Stores the message and returns a copy of the result, so that each check fails in one
  // statement; nothing after the first error is parsed.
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
    // Shared by the whole-number cases; each range check bounds it before it is narrowed.
    long number;
    switch (c) {
      case 'o':
        o.output = optarg;
        outputGiven = true;
        // An empty -o would otherwise mean the default of writing next to each song, so the empty
        // value is refused.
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
        if (std::string error = qrtcli::ParseRepeatOption(optarg, &o.repeat); !error.empty()) return fail(error);
        break;
      case kFade:
        if (std::string error = qrtcli::ParseFadeOption(optarg, &o.fadeSeconds); !error.empty()) return fail(error);
        break;
      case kLength:
        if (std::string error = qrtcli::ParseLengthOption(optarg, &o.lengthSeconds); !error.empty()) return fail(error);
        break;
      case kStart:
        if (!ParseTime(optarg, kMaxSeconds, &o.startSeconds)) {
          return fail("--start takes a time from 0 up, such as 90, 2.5 or 1:30");
        }
        break;
      case kQuality: {
        double quality;
        // Only the upper bound is checked here; anything else that is refused depends on what
        // ParseDecimal accepts.
        if (!ParseDecimal(optarg, &quality) || quality > 1) return fail("--quality takes 0 to 1, such as 0.6");
        o.quality = quality;
        break;
      }
      case kCompression:
        if (!ParseWholeNumber(optarg, 0, 8, &number)) return fail("--compression takes a level from 0 to 8");
        o.compression = static_cast<int>(number);
        break;
      case kMute:
        if (std::string error = qrtcli::ParseMuteOption(optarg, &o.muteMask); !error.empty()) return fail(error);
        break;
      case kStems:
        o.stems = true;
        break;
      case kInfo:
        info = true;
        break;
      case kJson:
        // --json implies --info, so --json given alone still prints the songs' info.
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
        // Parsing goes on after --formats, so a bad option given later is still reported.
        o.action = Action::ListFormats;
        break;
      case 'h':
        o.action = Action::Help;
        // Returns at once, so options after -h are not read, even invalid ones.
        return parsed;
      case 'V':
        o.action = Action::Version;
        return parsed;
      default:
        // Takes '?' (an unknown option) and ':' (a missing value, from the leading ':' in the
        // option string); GetoptError words the message.
        return fail(qrtcli::GetoptError(c, argc, argv));
    }
  }
  // Listing formats needs no song, so it returns before the checks on songs.
  if (o.action == Action::ListFormats) return parsed;
  // After the loop, optind points at the first operand, so the songs are argv[optind] up to the
  // end.
  for (int i = optind; i < argc; ++i) o.songs.emplace_back(argv[i]);
  if (info) {
    o.action = Action::Info;
    // outputGiven records any -o, since o.output alone would not show whether -o was given.
    if (outputGiven) return fail("--info prints to standard output; it takes no -o");
  }
  if (o.songs.empty()) return fail("no song given");
  // Only a render is refused, because --info never plays the loop.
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
  // The defaults stated here are those of Options and of the encoders; if one of them changes,
  // this text must change with it.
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
         "      --stems          also each voice in a file of its own, beside the mix:\n"
         "                       song.voice1.flac, ...; {voice} in -o places them\n"
         "                       (1 to 8, \"mix\" for the mix); muted voices get none\n"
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
