// Whole-program tests of qrtscope: the real binary makes videos in a fresh
// folder; FFmpeg's own tools (ffprobe, ffmpeg) read them back, and the
// decoded sound is compared with the library's own samples.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <map>

#include "playqrt/playqrt.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "tools/cli/tests/test_songs.h"

namespace qrtscope::testing {
namespace {

using namespace qrtcli::testing;
using playqrt::testing::ProcessResult;
using playqrt::testing::RunProgram;
using playqrt::testing::RunShell;
using playqrt::testing::ShellQuote;
using playqrt::testing::TempDir;

const std::string kQrtscope = QRTSCOPE_BINARY;

// One voice record: pitch word (fine, octave and levels), pulse width,
// control, volume, smoothing.
void AddRecord(std::vector<uint8_t>* data, uint8_t fine, uint8_t octave, uint8_t control, uint8_t volume) {
  data->insert(data->end(), {fine, octave, 128, control, volume, 255});
}

// Three voices for `frames` song frames at 50 per second: voice 1 holds a
// sawtooth of 441 Hz (a cycle of 108.8 samples, no whole number), voice 2
// plays nothing (volume 0), voice 3 holds a pulse of 300 Hz.
SongFields SteadySong(int frames) {
  SongFields song;
  song.voices = 3;
  for (int f = 0; f < frames; ++f) {
    AddRecord(&song.frameData, 185, 4, 0x21, 255);
    AddRecord(&song.frameData, 0, 4, 0x21, 0);
    AddRecord(&song.frameData, 44, 4, 0x41, 255);
  }
  return song;
}

struct Picture {
  int width = 0;
  int height = 0;
  const uint8_t* rgb = nullptr;
  const uint8_t* At(int x, int y) const { return rgb + 3 * (static_cast<size_t>(y) * width + x); }
  int Brightness(int x, int y) const {
    const uint8_t* p = At(x, y);
    return std::max({p[0], p[1], p[2]});
  }
};

struct Region {
  int x, y, width, height;
};

// The mean absolute difference of two pictures' pixels in a region.
double MeanDifference(const Picture& a, const Picture& b, Region r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      for (int c = 0; c < 3; ++c) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
    }
  }
  return sum / (3.0 * r.width * r.height);
}

// The rows of a region with a bright pixel (a trace in white on black).
std::vector<int> BrightRows(const Picture& p, Region r, int threshold = 128) {
  std::vector<int> rows;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      if (p.Brightness(x, y) >= threshold) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

class Qrtscope : public ::testing::Test {
 protected:
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), kQrtscope);
    return RunProgram(args, dir.Path().string());
  }
  ProcessResult Shell(const std::string& command) { return RunShell(command, dir.Path().string()); }
  std::string File(const std::string& name) const { return dir.File(name); }
  void WriteSong(const std::string& name, const SongFields& fields) { WriteBytes(File(name), SongFileBytes(fields)); }

  // ffprobe's fields of each stream, "codec_type" first.
  std::vector<std::map<std::string, std::string>> Streams(const std::string& video) {
    const ProcessResult run = Shell(std::string(FFPROBE) +
                                    " -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,"
                                    "pix_fmt,duration,sample_rate,channels -of default=noprint_wrappers=0 " +
                                    ShellQuote(video));
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      if (line == "[STREAM]") streams.emplace_back();
      const size_t equals = line.find('=');
      if (equals != std::string::npos && !streams.empty()) streams.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return streams;
  }
  // The decoded sound, 48000 Hz 16-bit stereo.
  std::vector<int16_t> Sound(const std::string& video) {
    const ProcessResult run =
        Shell(std::string(FFMPEG) + " -v error -i " + ShellQuote(video) + " -vn -f s16le -ac 2 -ar 48000 -");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    return Samples(run.output);
  }
  // The decoded pictures as 8-bit RGB, one after another.
  std::string Pictures(const std::string& video) {
    const ProcessResult run =
        Shell(std::string(FFMPEG) + " -v error -i " + ShellQuote(video) + " -an -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    return run.output;
  }
  TempDir dir;
};

TEST_F(Qrtscope, OneH264StreamOfTheAskedSizeAndRateAndOneAudioStreamBothAsLongAsTheSong) {
  // 2 s of song at 50 frames per second; 25 pictures per second, so that
  // a picture (40 ms) holds whole song frames.
  WriteSong("lively.qrt", LivelySong(4, 100, 7));
  const ProcessResult run = Run({"--size", "320x180", "--fps", "25", "lively.qrt", "out.mp4"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const auto streams = Streams(File("out.mp4"));
  ASSERT_EQ(streams.size(), 2u);
  const auto video = streams[0].at("codec_type") == "video" ? streams[0] : streams[1];
  const auto audio = streams[0].at("codec_type") == "video" ? streams[1] : streams[0];
  EXPECT_EQ(video.at("codec_type"), "video");
  EXPECT_EQ(video.at("codec_name"), "h264");
  EXPECT_EQ(video.at("width"), "320");
  EXPECT_EQ(video.at("height"), "180");
  EXPECT_EQ(video.at("r_frame_rate"), "25/1");
  EXPECT_EQ(video.at("pix_fmt"), "yuv420p");
  EXPECT_NEAR(std::stod(video.at("duration")), 2.0, 1.0 / 25);
  EXPECT_EQ(audio.at("codec_type"), "audio");
  EXPECT_EQ(audio.at("codec_name"), "aac");
  EXPECT_EQ(audio.at("sample_rate"), "48000");
  EXPECT_EQ(audio.at("channels"), "2");
  EXPECT_NEAR(std::stod(audio.at("duration")), 2.0, 1.0 / 25);

  // The index comes before the media (+faststart), so that a browser can
  // start playing before the whole file has arrived.
  const std::vector<uint8_t> bytes = ReadBytes(File("out.mp4"));
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_NE(text.find("moov"), std::string::npos);
  ASSERT_NE(text.find("mdat"), std::string::npos);
  EXPECT_LT(text.find("moov"), text.find("mdat"));
}

TEST_F(Qrtscope, TheDecodedSoundFollowsTheLibrarysMixInTime) {
  const SongFields song = LivelySong(3, 150, 11);
  WriteSong("lively.qrt", song);
  const ProcessResult run =
      Run({"--size", "160x90", "--fps", "30", "--mute", "2", "--length", "2.5", "lively.qrt", "out.mp4"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  LibraryRender how;
  how.muteMask = 0x2;
  how.maxFrames = 120000;
  const std::vector<int16_t> mix = RenderWithLibrary(SongFileBytes(song), how);
  const std::vector<int16_t> decoded = Sound(File("out.mp4"));
  ASSERT_EQ(mix.size(), 2u * 120000);
  // The encoder's priming and padding are trimmed by the file's edit list.
  ASSERT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(mix.size()), 2.0 * 48000 / 30);
  // Lossy, so not equal; but in step with the mix and as loud, at no
  // offset. The correlation at one cycle off shows that the sound is not
  // merely similar everywhere.
  auto correlation = [&](size_t lag) {
    double xy = 0, xx = 0, yy = 0;
    const size_t n = std::min(mix.size(), decoded.size() - lag);
    for (size_t i = 0; i < n; ++i) {
      xy += double(mix[i]) * decoded[i + lag];
      xx += double(mix[i]) * mix[i];
      yy += double(decoded[i + lag]) * decoded[i + lag];
    }
    return xy / std::sqrt(xx * yy);
  };
  EXPECT_GT(correlation(0), 0.95);
  EXPECT_LT(correlation(2 * 480), 0.5) << "a 10 ms offset fits as well: the test cannot tell sync";
  double mixEnergy = 0, decodedEnergy = 0;
  for (int16_t s : mix) mixEnergy += double(s) * s;
  for (int16_t s : decoded) decodedEnergy += double(s) * s;
  EXPECT_NEAR(std::sqrt(decodedEnergy / mixEnergy), 1.0, 0.1);
}

TEST_F(Qrtscope, AHeldNoteStandsStillASilentVoiceIsFlatAndAMutedOneIsOff) {
  // 320x240 in white on black: voices 1 to 3 and the mix, one row of 60
  // pixels each. 60 pictures per second: 800 samples each, which is no
  // whole number of voice 1's cycles, so a window that did not follow the
  // voice's phase would move from picture to picture.
  WriteSong("steady.qrt", SteadySong(50));
  const ProcessResult run = Run({"--size", "320x240", "--fps", "60", "--mix", "--mute", "3", "--background", "#000000",
                                 "--color", "#FFFFFF", "steady.qrt", "out.mp4"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string pictures = Pictures(File("out.mp4"));
  const size_t size = 320 * 240 * 3;
  ASSERT_EQ(pictures.size(), 60 * size);
  auto picture = [&](int n) {
    return Picture{320, 240, reinterpret_cast<const uint8_t*>(pictures.data()) + static_cast<size_t>(n) * size};
  };
  // Inside the panels' edges, right of the labels.
  const Region voice1{60, 3, 256, 54};
  const Region voice2{60, 63, 256, 54};
  const Region voice3{60, 123, 256, 54};
  const Region mix{60, 183, 256, 54};
  for (int n = 5; n + 1 < 55; ++n) {
    SCOPED_TRACE("picture " + std::to_string(n));
    const Picture now = picture(n);
    const Picture next = picture(n + 1);
    // The held note: a wave over most of the panel's height, the same
    // picture in the next frame up to the encoder's noise (a window that
    // drifts half a cycle differs by about 40 here).
    const std::vector<int> rows = BrightRows(now, voice1);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.back() - rows.front(), 30);
    EXPECT_LT(MeanDifference(now, next, voice1), 8.0);
    // The mix has no phase to follow: it moves (which shows the comparison
    // above can see a moving wave).
    EXPECT_GT(MeanDifference(now, next, mix), 25.0);
    // The silent voice: one flat line across the middle (row 30 of 60).
    const std::vector<int> flat = BrightRows(now, voice2);
    ASSERT_FALSE(flat.empty());
    EXPECT_GE(flat.front(), 60 + 28);
    EXPECT_LE(flat.back(), 60 + 32);
    // The muted voice: nothing at the trace's brightness in its panel.
    EXPECT_TRUE(BrightRows(now, voice3, 160).empty());
  }
  // Voice 3 is out of the sound too: the mix is voice 1 alone.
  LibraryRender how;
  how.muteMask = 0x6;
  const std::vector<int16_t> alone = RenderWithLibrary(SongFileBytes(SteadySong(50)), how);
  how.muteMask = 0x4;
  EXPECT_EQ(RenderWithLibrary(SongFileBytes(SteadySong(50)), how), alone);
}

TEST_F(Qrtscope, ABadSongOrOptionGivesAClearErrorAndNoFile) {
  WriteBytes(File("bad.qrt"), std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'});
  WriteSong("good.qrt", SteadySong(10));
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"bad.qrt", "out.mp4"}, 1, "qrtscope: bad.qrt: "},
      {{"missing.qrt", "out.mp4"}, 1, "qrtscope: missing.qrt: "},
      {{"--size", "321x180", "good.qrt", "out.mp4"}, 2, "qrtscope: --size takes"},
      {{"--fps", "1000", "good.qrt", "out.mp4"}, 2, "qrtscope: --fps takes"},
      {{"--colour", "#FFFFFF", "good.qrt", "out.mp4"}, 2, "qrtscope: unknown option --colour"},
      {{"good.qrt"}, 2, "qrtscope: no video file given"},
      {{"good.qrt", "good.qrt"}, 1, "qrtscope: good.qrt: is the song itself"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.rfind(c.message, 0), 0u) << run.errorOutput;
    // The folder holds the songs alone: no video, no temporary file.
    std::vector<std::string> names = dir.Names();
    EXPECT_EQ(names, (std::vector<std::string>{"bad.qrt", "good.qrt"})) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(ReadBytes(File("good.qrt")), SongFileBytes(SteadySong(10)));
}

TEST_F(Qrtscope, AnExistingVideoIsReplacedOnlyWithForce) {
  WriteSong("good.qrt", SteadySong(10));
  WriteBytes(File("out.mp4"), {'o', 'l', 'd'});
  ProcessResult run = Run({"--size", "64x64", "good.qrt", "out.mp4"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errorOutput.find("out.mp4: exists; --force replaces it"), std::string::npos) << run.errorOutput;
  EXPECT_EQ(ReadBytes(File("out.mp4")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  run = Run({"--size", "64x64", "--force", "good.qrt", "out.mp4"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_GT(ReadBytes(File("out.mp4")).size(), 100u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"good.qrt", "out.mp4"}));
}

// What the program writes to standard error when that is a terminal.
std::string StandardErrorOnATerminal(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);  // only standard error stays on the terminal
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const std::string seen = playqrt::testing::ReadTerminalToEnd(terminal);
  ::waitpid(pid, nullptr, 0);
  return seen;
}

TEST_F(Qrtscope, ProgressBarOnlyOnATerminalAndNotWithQuiet) {
  WriteSong("steady.qrt", SteadySong(100));
  const std::string bar =
      StandardErrorOnATerminal({kQrtscope, "--size", "64x64", "--fps", "10", "steady.qrt", "a.mp4"}, dir.Path().string());
  // The bar ends at all pictures; the summary stays on the last line.
  EXPECT_NE(bar.find("[####################] 100%  2.0 of 2.0 s  20/20 pictures"), std::string::npos) << bar;
  const size_t summary = bar.rfind("\r\033[K20 pictures, 2.0 s of video in ");
  ASSERT_NE(summary, std::string::npos) << bar;
  EXPECT_EQ(bar.substr(bar.find(" pictures/s)", summary)), " pictures/s)\r\n");  // the terminal adds the \r
  EXPECT_EQ(StandardErrorOnATerminal({kQrtscope, "-q", "--size", "64x64", "steady.qrt", "b.mp4"}, dir.Path().string()),
            "");
  // Not a terminal: nothing either.
  const ProcessResult run = Run({"--size", "64x64", "steady.qrt", "c.mp4"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errorOutput, "");
}

TEST_F(Qrtscope, HelpAndVersion) {
  ProcessResult run = Run({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.rfind("Usage: qrtscope", 0), 0u);
  run = Run({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.rfind(std::string("qrtscope ") + qrt_version(), 0), 0u) << run.output;
}

}  // namespace
}  // namespace qrtscope::testing
