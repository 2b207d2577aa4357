/*
 * Turns argv into an Options value with getopt_long and stops at the first usage error; it also
 * supplies the --help text and the key list. Each case of the switch either sets one field or
 * returns through `fail`, so `error` holds at most one message. Help and version return as soon as
 * they are seen. After the loop, the words left over are the songs and folders. Because GNU
 * getopt_long permutes argv, options and songs may be mixed; a "--" stops that, so later words are
 * read as songs even if they start with '-'.
 */
#include "tools/qrtplay/options.h"

#include <getopt.h>

#include <limits>

#include "tools/cli/getopt_error.h"
#include "tools/cli/number_forms.h"
#include "tools/cli/plan_options.h"

namespace qrtplay {

namespace {

// The number forms and the plan's options are the command-line clients'
// shared ones, so that --repeat, --length and --fade read as qrtrender's.
using qrtcli::ParseWholeNumber;

// Codes start at 256, above any byte a short option can return, so the switch cannot mistake a
// long-only option for a letter; the rest follow on, kLoop being 257 and so on.
enum LongOnly { kRepeat = 256, kLoop, kFade, kLength, kShuffle, kSeed, kDriver, kDevice, kPaused };

// getopt_long finds the end of the table by the all-zero entry; the letters 'r', 'o', 'q', 'h' and
// 'V' make each long form return the same code as its short option.
const option kLongOptions[] = {
    {"recursive", no_argument, nullptr, 'r'},
    {"shuffle", no_argument, nullptr, kShuffle},
    {"seed", required_argument, nullptr, kSeed},
    {"repeat", required_argument, nullptr, kRepeat},
    {"loop", no_argument, nullptr, kLoop},
    {"fade", required_argument, nullptr, kFade},
    {"length", required_argument, nullptr, kLength},
    {"output", required_argument, nullptr, 'o'},
    {"driver", required_argument, nullptr, kDriver},
    {"device", required_argument, nullptr, kDevice},
    {"paused", no_argument, nullptr, kPaused},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  // The copy returned holds whatever was parsed up to this point, but main reads nothing else once
  // `error` is not empty.
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  // The tests call this many times in one process; without the reset, getopt_long would carry on
  // from the previous argv's position.
  optind = 0;  // full re-initialisation, so that the parser can run more than once
  opterr = 0;  // the messages below replace getopt's own
  for (;;) {
    // The leading ':' makes a missing argument come back as ':' rather than '?', so the default
    // case can tell "needs a value" from "unknown option".
    const int c = getopt_long(argc, argv, ":ro:qhV", kLongOptions, nullptr);
    if (c == -1) break;
    // Only --seed uses this; the shared parsers for the other options write straight into their
    // fields.
    long number;
    switch (c) {
      case 'r':
        o.recursive = true;
        break;
      case kShuffle:
        o.shuffle = true;
        break;
      case kSeed:
        // The upper bound is LONG_MAX, not the uint64_t maximum, so 9223372036854775808 is refused
        // even though the field could hold it.
        if (!ParseWholeNumber(optarg, 0, std::numeric_limits<long>::max(), &number)) {
          return fail("--seed takes a whole number from 0 up");
        }
        o.seed = static_cast<uint64_t>(number);
        break;
      case kRepeat:
        // This accepts -1 as well as counts from 0 up, so "--repeat -1" ends the same as --loop;
        // whichever of the two comes last wins.
        if (std::string error = qrtcli::ParseRepeatOption(optarg, &o.repeat); !error.empty()) return fail(error);
        break;
      case kLoop:
        o.repeat = -1;
        break;
      case kFade:
        if (std::string error = qrtcli::ParseFadeOption(optarg, &o.fadeSeconds); !error.empty()) return fail(error);
        break;
      case kLength:
        if (std::string error = qrtcli::ParseLengthOption(optarg, &o.lengthSeconds); !error.empty()) return fail(error);
        break;
      case 'o':
        o.output = optarg;
        // An empty argument is refused here; "-" is stored as it is and is taken as standard
        // output later, by main.
        if (o.output.empty()) return fail("-o needs a WAV file or -");
        break;
      case kDriver:
        o.driver = optarg;
        if (o.driver.empty()) return fail("--driver needs a name, such as pulseaudio, alsa or dummy");
        break;
      case kDevice:
        // SDL 1.2's audio opens the driver's default device and has no way
        // to name another; accepting the option would only pretend.
        return fail("--device is not available: SDL 1.2 plays on its driver's default device "
                    "(choose the driver with --driver, the device in the driver's own settings)");
      case kPaused:
        o.paused = true;
        break;
      case 'q':
        o.quiet = true;
        break;
      // Returning now skips every later word and the check for songs, so "qrtplay --help" works on
      // its own and an unknown option after it is never reported.
      case 'h':
        o.action = Action::Help;
        return parsed;
      case 'V':
        o.action = Action::Version;
        return parsed;
      default:
        // Both '?' (unknown option) and ':' (missing value) land here; GetoptError builds the
        // message from that code and argv.
        return fail(qrtcli::GetoptError(c, argc, argv));
    }
  }
  // After permutation optind points at the first word that is not an option, and every remaining
  // word is an input, kept in the order given.
  for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
  if (o.inputs.empty()) return fail("no song or folder given");
  return parsed;
}

std::string KeysText() {
  return "  Space        pause / resume\n"
         "  n, p         next / previous song (also Shift+Right, Shift+Left)\n"
         "  Right, Left  seek 5 seconds forward / back\n"
         "  1 to 8       mute / unmute that voice\n"
         "  0            unmute every voice\n"
         "  l            loop the song on / off\n"
         "  q            quit\n"
         "  ?            show the keys\n";
}

// The option lines and KeysText share a two-space indent, so the key list lines up under its
// heading; the first '+' works because KeysText returns a std::string.
std::string UsageText() {
  return "Usage: qrtplay [OPTION]... SONG|FOLDER...\n"
         "Plays songs in the terminal, one after another; a folder plays its songs\n"
         "in name order.\n"
         "\n"
         "  -r, --recursive      folders' sub-folders too\n"
         "      --shuffle        play the list in a random order\n"
         "      --seed=N         the shuffle's seed (default: from the time)\n"
         "      --repeat=N       play each song's loop section N more times (default 0);\n"
         "                       -1 loops until --length or a key\n"
         "      --loop           the same as --repeat=-1\n"
         "      --length=TIME    move on after TIME of a song, or at its end\n"
         "      --fade=TIME      fade out linearly over the last TIME\n"
         "  -o, --output=FILE    write what would be heard to FILE as WAV (48000 Hz,\n"
         "                       16-bit stereo) instead of playing; - for standard output\n"
         "      --driver=NAME    SDL's audio driver (pulseaudio, pipewire, alsa, dsp,\n"
         "                       disk, dummy...); the same as SDL_AUDIODRIVER. SDL plays\n"
         "                       on the driver's default device: there is no --device\n"
         "      --paused         start paused (Space starts)\n"
         "  -q, --quiet          no status line and no info text\n"
         "  -h, --help           this text\n"
         "  -V, --version        the program's and the library's version\n"
         "\n"
         "TIME is seconds (90, 2.5) or minutes and seconds (1:30, 1:30.25).\n"
         "\n"
         "Keys, when standard input is a terminal:\n" +
         KeysText() +
         "\n"
         "Exit status: 0 some song played, 1 none could be played or no sound device,\n"
         "2 a usage error; 128+N after signal N.\n";
}

}  // namespace qrtplay
