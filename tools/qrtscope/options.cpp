/*
 * Turns qrtscope's argv into Options or a one-line usage error. ParseCommandLine drives
 * getopt_long over kLongOptions and checks each value as it arrives, either with the local helpers
 * ParseSize and ParseColor or with the shared qrtcli parsers. It returns at the first bad value
 * with the message in ParsedCommandLine::error. Help and version end parsing at once. After the
 * options, exactly two operands are required. Checks that span several options come last: --repeat
 * -1 needs --length, and --length must last at least one video frame at the chosen rate.
 */
#include "tools/qrtscope/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/cli/getopt_error.h"
#include "tools/cli/number_forms.h"
#include "tools/cli/plan_options.h"

namespace qrtscope {

namespace {

using qrtcli::ParseWholeNumber;

// Long-only options get codes from 256 up, above any single-byte value, so they can never clash
// with the short letters s, q, h and V.
enum LongOnly { kFps = 256, kColumns, kMix, kWindow, kBackground, kColor, kPreset, kRepeat, kFade, kLength, kMute, kForce };

// The flag field is null throughout, so getopt_long returns the last field for each option. The
// all-null entry ends the table.
const option kLongOptions[] = {
    {"size", required_argument, nullptr, 's'},
    {"fps", required_argument, nullptr, kFps},
    {"columns", required_argument, nullptr, kColumns},
    {"mix", no_argument, nullptr, kMix},
    {"window", required_argument, nullptr, kWindow},
    {"background", required_argument, nullptr, kBackground},
    {"color", required_argument, nullptr, kColor},
    {"preset", required_argument, nullptr, kPreset},
    {"repeat", required_argument, nullptr, kRepeat},
    {"fade", required_argument, nullptr, kFade},
    {"length", required_argument, nullptr, kLength},
    {"mute", required_argument, nullptr, kMute},
    {"force", no_argument, nullptr, kForce},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// x264's own preset names, fastest first.
constexpr std::array<const char*, 10> kPresets = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                  "medium",    "slow",      "slower",   "veryslow", "placebo"};

// Returns the value of one hexadecimal digit, or -1 for any other character, which ParseColor
// treats as a refusal.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Color> ParseColor(const std::string& text) {
  // Only one leading '#' is dropped, so "##112233" keeps 7 characters and fails the length check.
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6) return std::nullopt;
  double parts[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(digits[2 * i]);
    const int low = HexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Each pair of digits becomes a component from 0 to 1: "20" is 32/255, about 0.125, and "FF"
    // is 1.0.
    parts[i] = (high * 16 + low) / 255.0;
  }
  return Color{parts[0], parts[1], parts[2]};
}

bool ParseSize(const std::string& text, unsigned* width, unsigned* height) {
  // The text is split at the first 'x'. Anything after a second 'x' stays in the height text and
  // is left to ParseWholeNumber.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long w;
  long h;
  if (!ParseWholeNumber(std::string_view(text).substr(0, x), 16, 7680, &w) ||
      !ParseWholeNumber(std::string_view(text).substr(x + 1), 16, 4320, &h) || w % 2 != 0 || h % 2 != 0) {
    return false;
  }
  *width = static_cast<unsigned>(w);
  *height = static_cast<unsigned>(h);
  return true;
}

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  optind = 0;  // full re-initialisation, so that the parser can run more than once
  opterr = 0;  // the messages below replace getopt's own
  for (;;) {
    // The leading ':' makes a missing value ':' rather than '?'.
    const int c = getopt_long(argc, argv, ":s:qhV", kLongOptions, nullptr);
    // At -1 the options are used up. The arguments from optind onward are the operands, which
    // getopt_long may have moved after the options.
    if (c == -1) break;
    // Every whole-number case shares this variable. It is read only after a successful parse.
    long number;
    switch (c) {
      case 's':
        if (!ParseSize(optarg, &o.width, &o.height)) {
          return fail("--size takes WIDTHxHEIGHT in even numbers from 16x16 to 7680x4320, such as 1280x720");
        }
        break;
      case kFps:
        if (!ParseWholeNumber(optarg, 1, 240, &number)) return fail("--fps takes 1 to 240 frames per second");
        o.fps = static_cast<unsigned>(number);
        break;
      case kColumns:
        if (!ParseWholeNumber(optarg, 1, 8, &number)) return fail("--columns takes 1 to 8");
        o.columns = static_cast<unsigned>(number);
        break;
      case kMix:
        o.mix = true;
        break;
      case kWindow: {
        double ms;
        // Both 1 and 1000 pass, but 0.5 and 1000.5 are refused.
        if (!qrtcli::ParseDecimal(optarg, &ms) || ms < 1 || ms > 1000) {
          return fail("--window takes 1 to 1000 milliseconds, such as 25");
        }
        o.windowMs = ms;
        break;
      }
      case kBackground:
      // The two options share one parse. The value of c picks both the error message and the field
      // that is written.
      case kColor: {
        const std::optional<Color> color = ParseColor(optarg);
        if (!color) return fail(std::string(c == kColor ? "--color" : "--background") + " takes a colour as #RRGGBB, such as #20C060");
        (c == kColor ? o.trace : o.background) = *color;
        break;
      }
      case kPreset: {
        o.preset = optarg;
        // std::find compares the std::string with each const char* by content. The name is stored
        // before the check, but a failure returns the error, and Run stops on any error.
        if (std::find(kPresets.begin(), kPresets.end(), o.preset) == kPresets.end()) return fail("--preset takes one of ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow");
        break;
      }
      case kRepeat:
        // Each shared parser returns an empty string on success and otherwise the message to
        // report. The string lives only inside the if.
        if (std::string error = qrtcli::ParseRepeatOption(optarg, &o.repeat); !error.empty()) return fail(error);
        break;
      case kFade:
        if (std::string error = qrtcli::ParseFadeOption(optarg, &o.fadeSeconds); !error.empty()) return fail(error);
        break;
      case kLength:
        if (std::string error = qrtcli::ParseLengthOption(optarg, &o.lengthSeconds); !error.empty()) return fail(error);
        break;
      case kMute:
        if (std::string error = qrtcli::ParseMuteOption(optarg, &o.muteMask); !error.empty()) return fail(error);
        break;
      case kForce:
        o.force = true;
        break;
      case 'q':
        o.quiet = true;
        break;
      case 'h':
        o.action = Action::Help;
        // Help and version return at once, so later options are not checked: --help --fps=0 still
        // prints the help, while --fps=0 --help fails.
        return parsed;
      case 'V':
        o.action = Action::Version;
        return parsed;
      default:
        // Unknown options ('?') and missing values (':', because of the leading colon) end up
        // here. GetoptError builds the message.
        return fail(qrtcli::GetoptError(c, argc, argv));
    }
  }
  // argc minus optind is the count of the operands left after option parsing.
  const int operands = argc - optind;
  if (operands == 0) return fail("no song given");
  if (operands == 1) return fail("no video file given");
  if (operands > 2) return fail("one song and one video file, not " + std::to_string(operands) + " files");
  o.song = argv[optind];
  o.output = argv[optind + 1];
  if (o.output.empty()) return fail("the video file's name is empty");
  // Without --length, a loop that plays for ever would never end the video.
  if (o.repeat < 0 && !o.lengthSeconds) return fail("--repeat -1 loops for ever; give --length too");
  // A video needs at least one picture.
  if (o.lengthSeconds && *o.lengthSeconds * o.fps < 1) {
    return fail("--length is shorter than one video frame at " + std::to_string(o.fps) + " frames per second");
  }
  return parsed;
}

std::string UsageText() {
  // The default colours listed are the Options initialisers in hex: 0x59/255 is about 0.35 and
  // 0x8C/255 about 0.55 for the trace, and 0x0A/255 is about 0.04 for the background.
  return "Usage: qrtscope [OPTION]... SONG VIDEO.mp4\n"
         "Makes an oscilloscope video of a song: one panel per voice, each tracing\n"
         "that voice's own wave, with the song's sound (H.264 and AAC in MP4).\n"
         "\n"
         "  -s, --size=WxH       picture size in even numbers (default 1920x1080)\n"
         "      --fps=N          frames per second, 1 to 240 (default 60)\n"
         "      --columns=N      panels side by side (default: 1 for up to 3 voices, else 2)\n"
         "      --mix            add a panel of the whole mix below the voices\n"
         "      --window=MS      milliseconds of sound each panel shows (default 25)\n"
         "      --background=#RRGGBB  the background colour (default #0A0D12)\n"
         "      --color=#RRGGBB  the traces' colour (default #59FF8C)\n"
         "      --preset=NAME    x264's preset, ultrafast to veryslow (default veryfast)\n"
         "      --repeat=N       play the loop section N more times (default 0);\n"
         "                       -1 loops until --length\n"
         "      --length=TIME    stop after TIME, or at the song's end\n"
         "      --fade=TIME      fade the sound out linearly over the last TIME\n"
         "      --mute=LIST      silence voices, such as 1,3,8 (their panels show off)\n"
         "      --force          replace a video file that exists\n"
         "  -q, --quiet          no progress bar\n"
         "  -h, --help           this text\n"
         "  -V, --version        the program's and the library's version\n"
         "\n"
         "TIME is seconds (90, 2.5) or minutes and seconds (1:30, 1:30.25).\n"
         "Exit status: 0 the video is written, 1 it failed, 2 a usage error.\n";
}

}  // namespace qrtscope
