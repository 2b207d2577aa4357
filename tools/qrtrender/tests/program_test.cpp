// Whole-program tests of qrtrender: the real binary renders songs in a fresh
// folder; its outputs are decoded by tools this project did not write (flac,
// sox, opusdec, mpg123, python3) and compared with the library's own samples.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "playqrt/playqrt.h"
#include "song/tests/stream_builder.h"
#include "testsupport/child_process.h"
#include "testsupport/process.h"
#include "testsupport/sanitizer_build.h"
#include "testsupport/temp_dir.h"
#include "tools/cli/tests/test_songs.h"

namespace qrtrender::testing {
namespace {

namespace fs = std::filesystem;
using namespace qrtcli::testing;
using playqrt::testing::ProcessResult;
using playqrt::testing::RunProgram;
using playqrt::testing::RunShell;
using playqrt::testing::ShellQuote;
using playqrt::testing::TempDir;

const std::string kQrtrender = QRTRENDER_BINARY;

class Qrtrender : public ::testing::Test {
 protected:
  ProcessResult Render(std::vector<std::string> args) {
    args.insert(args.begin(), kQrtrender);
    return RunProgram(args, dir.Path().string());
  }
  ProcessResult Shell(const std::string& command) { return RunShell(command, dir.Path().string()); }
  std::string File(const std::string& name) const { return dir.File(name); }
  void WriteSong(const std::string& name, const SongFields& fields) { WriteBytes(File(name), SongFileBytes(fields)); }
  // Names in the folder that start like a temporary output.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> found;
    for (const auto& name : dir.Names()) {
      if (name.rfind(".qrtrender-", 0) == 0) found.push_back(name);
    }
    return found;
  }
  // The samples of a decoded file, through sox, as 16-bit little-endian stereo.
  std::vector<int16_t> SoxSamples(const std::string& input, const std::string& type = "") {
    const ProcessResult run = Shell("sox " + type + " " + ShellQuote(input) + " -t raw -e signed -b 16 -L -c 2 -");
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    return Samples(run.output);
  }
  std::vector<int16_t> FlacSamples(const std::string& flac) {
    const ProcessResult run = Shell("flac -d -s -c --force-raw-format --endian=little --sign=signed " + ShellQuote(flac));
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    return Samples(run.output);
  }
  TempDir dir;
};

double Rms(const std::vector<int16_t>& samples, size_t channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = channel; i < samples.size(); i += 2, ++n) sum += double(samples[i]) * samples[i];
  return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

std::vector<int16_t> Head(const std::vector<int16_t>& samples, size_t frames) {
  return {samples.begin(), samples.begin() + static_cast<ptrdiff_t>(std::min(samples.size(), 2 * frames))};
}

TEST_F(Qrtrender, FlacDecodesToExactlyTheLibrarysSamples) {
  WriteSong("lively.qrt", [] {
    SongFields s = LivelySong(4, 150, 7);
    s.loopFrame = 100;
    return s;
  }());
  fs::copy_file(ExampleSong("drunken_sailor.qrt"), File("sailor.qrt"));
  fs::copy_file(ExampleSong("ode_to_joy.qrt"), File("ode.qrt"));
  const struct {
    const char* song;
    std::vector<std::string> options;
    LibraryRender how;
  } cases[] = {
      {"ode.qrt", {}, {}},  // the whole song once, packed and looping
      {"sailor.qrt", {"--rate", "44100", "--mute", "1,3", "--length", "5"}, {44100, 0, 0x5, 5 * 44100}},
      {"lively.qrt", {"--rate", "22050", "--repeat", "3"}, {22050, 3, 0, UINT64_MAX}},
      {"lively.qrt", {"--rate", "8000", "--repeat", "-1", "--length", "20.5"}, {8000, -1, 0, 164000}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--force", "-o", "out.flac", c.song});
    const ProcessResult run = Render(args);
    ASSERT_EQ(run.exitCode, 0) << c.song << ": " << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");  // no progress bar when standard error is not a terminal
    const std::vector<int16_t> expected = RenderWithLibrary(ReadBytes(File(c.song)), c.how);
    ASSERT_FALSE(expected.empty());
    const std::vector<int16_t> decoded = FlacSamples(File("out.flac"));
    EXPECT_EQ(decoded.size(), expected.size()) << c.song;
    EXPECT_TRUE(decoded == expected) << c.song;
    const ProcessResult rate = Shell("metaflac --show-sample-rate --show-channels --show-bps out.flac");
    EXPECT_EQ(rate.output, std::to_string(c.how.sampleRate) + "\n2\n16\n") << c.song;
  }
}

// One pass of a song lasts frame_count x samples-per-frame and a repeat adds
// the loop section: counted here from the header's own numbers.
TEST_F(Qrtrender, WavAt44100WithOneRepeatHasTheLengthOfTheTimeline) {
  SongFields s = LivelySong(2, 120, 3);
  s.loopFrame = 30;
  WriteSong("song.qrt", s);
  const ProcessResult run = Render({"--rate", "44100", "--repeat", "1", "song.qrt"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const uint64_t frames = (120 + (120 - 30)) * (44100 / 50);
  const std::vector<uint8_t> wav = ReadBytes(File("song.wav"));
  ASSERT_EQ(wav.size(), WavHeaderSize(wav) + 4 * frames);
  const ProcessResult info = Shell("soxi -r song.wav && soxi -c song.wav && soxi -s song.wav");
  EXPECT_EQ(info.output, "44100\n2\n" + std::to_string(frames) + "\n");
  const std::vector<int16_t> expected = RenderWithLibrary(SongFileBytes(s), {44100, 1, 0, UINT64_MAX});
  EXPECT_EQ(expected.size(), 2 * frames);  // the library ends there too
  EXPECT_TRUE(SoxSamples(File("song.wav")) == expected);
}

TEST_F(Qrtrender, FadeEndsTheRenderAndLeavesTheRestAlone) {
  fs::copy_file(ExampleSong("greensleeves.qrt"), File("g.qrt"));
  const ProcessResult run = Render({"--length", "4", "--fade", "1.5", "-o", "g.flac", "g.qrt"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::vector<int16_t> plain = RenderWithLibrary(ReadBytes(File("g.qrt")), {48000, 0, 0, 4 * 48000});
  const std::vector<int16_t> faded = FlacSamples(File("g.flac"));
  ASSERT_EQ(faded.size(), plain.size());
  const size_t fadeStart = 2 * (4 * 48000 - 72000);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(fadeStart), faded.begin()));
  // Inside the fade every sample follows the falling line, to rounding.
  double worst = 0;
  for (size_t i = fadeStart; i < plain.size(); ++i) {
    const double gain = double(72000 - (i - fadeStart) / 2) / 72000;
    worst = std::max(worst, std::abs(faded[i] - plain[i] * gain));
  }
  EXPECT_LE(worst, 0.5 + 1e-9);
  EXPECT_GT(Rms(Head(plain, 4 * 48000), 0), 100);  // something to fade
  const std::vector<int16_t> lastTenth(faded.end() - 2 * 4800, faded.end());
  EXPECT_LT(Rms(lastTenth, 0), Rms(plain, 0) / 10);
}

TEST_F(Qrtrender, LossyFormatsKeepLengthAndLevel) {
  fs::copy_file(ExampleSong("drunken_sailor.qrt"), File("s.qrt"));
  const std::vector<int16_t> expected = RenderWithLibrary(ReadBytes(File("s.qrt")), {48000, 0, 0, 10 * 48000});
  const ProcessResult formats = Render({"--formats"});
  ASSERT_EQ(formats.exitCode, 0);
  const struct {
    const char* name;
    const char* file;
    std::string decode;  // a command that writes 16-bit little-endian stereo to standard output
  } cases[] = {
      {"vorbis", "s.ogg", "sox s.ogg -t raw -e signed -b 16 -L -"},
      {"opus", "s.opus", "opusdec --quiet --rate 48000 s.opus d.wav && sox d.wav -t raw -e signed -b 16 -L -"},
      {"mp3", "s.mp3", "mpg123 -q -e s16 -s s.mp3"},
  };
  for (const auto& c : cases) {
    for (bool stream : {false, true}) {
      // Written as a file, and through a pipe, where the encoder cannot go
      // back to its header at the end.
      fs::remove(File(c.file));
      const ProcessResult run =
          stream ? Shell(ShellQuote(kQrtrender) + " --length 10 -o - -f " + c.name + " s.qrt | cat >" + c.file)
                 : Render({"--length", "10", "-o", c.file, "s.qrt"});
      if (formats.output.find(std::string(c.name) + "\n") == std::string::npos) {
        // This libsndfile cannot write it: refused before anything is written.
        if (!stream) {
          EXPECT_EQ(run.exitCode, 2) << c.name;
        }
        EXPECT_TRUE(!fs::exists(File(c.file)) || fs::file_size(File(c.file)) == 0);
        continue;
      }
      ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.errorOutput;
      const ProcessResult decoded = Shell(c.decode);
      ASSERT_EQ(decoded.exitCode, 0) << c.name << ": " << decoded.errorOutput;
      const std::vector<int16_t> samples = Samples(decoded.output);
      const double frames = static_cast<double>(samples.size()) / 2;
      // Within one MP3 frame; an MP3 stream cannot have its gapless tag
      // filled in at the end, so the encoder's delay and padding stay.
      const double tolerance = stream && std::string(c.name) == "mp3" ? 4096 : 1152;
      EXPECT_NEAR(frames, 10 * 48000, tolerance) << c.name << (stream ? " stream" : "");
      for (size_t channel : {0, 1}) {
        const double ratio = Rms(samples, channel) / Rms(expected, channel);
        EXPECT_NEAR(ratio, 1.0, 0.1) << c.name << (stream ? " stream" : "") << " channel " << channel;
      }
    }
  }
}

TEST_F(Qrtrender, StandardOutputStreamsTheSameAudio) {
  WriteSong("song.qrt", LivelySong(3, 90, 11));
  const std::vector<int16_t> expected = RenderWithLibrary(ReadBytes(File("song.qrt")), {});
  // A WAV stream into sox, and the same WAV bytes as a file would hold.
  const ProcessResult sox = Shell(ShellQuote(kQrtrender) + " -o - song.qrt | sox -t wav - -t raw -e signed -b 16 -L -");
  ASSERT_EQ(sox.exitCode, 0) << sox.errorOutput;
  EXPECT_TRUE(Samples(sox.output) == expected);
  const ProcessResult wavStream = Render({"-o", "-", "song.qrt"});
  ASSERT_EQ(Render({"-o", "file.wav", "song.qrt"}).exitCode, 0);
  const std::vector<uint8_t> wavFile = ReadBytes(File("file.wav"));
  EXPECT_TRUE(std::string(wavFile.begin(), wavFile.end()) == wavStream.output);
  // Raw samples, bare.
  const ProcessResult raw = Render({"-o", "-", "--format", "raw", "song.qrt"});
  ASSERT_EQ(raw.exitCode, 0) << raw.errorOutput;
  EXPECT_EQ(raw.errorOutput, "");
  EXPECT_TRUE(Samples(raw.output) == expected);
  // FLAC streams too.
  const ProcessResult flac = Shell(ShellQuote(kQrtrender) + " -o - -f flac song.qrt | flac -d -s -c --force-raw-format "
                                                  "--endian=little --sign=signed -");
  ASSERT_EQ(flac.exitCode, 0) << flac.errorOutput;
  EXPECT_TRUE(Samples(flac.output) == expected);
  // -o /dev/stdout is -o -.
  const ProcessResult byName = Render({"-o", "/dev/stdout", "song.qrt"});
  ASSERT_EQ(byName.exitCode, 0) << byName.errorOutput;
  EXPECT_TRUE(byName.output == wavStream.output);
  // A reader that leaves early ends the program quietly, with the code a
  // shell gives a program that SIGPIPE ended, in every format.
  for (const char* format : {"wav", "flac", "raw"}) {
    const ProcessResult early = Shell("{ " + ShellQuote(kQrtrender) + " -f " + format +
                                  " -o - --repeat 50 song.qrt 2>err.txt; echo $? >code.txt; } | head -c 1000 >/dev/null");
    EXPECT_EQ(early.exitCode, 0);
    const std::vector<uint8_t> code = ReadBytes(File("code.txt")), err = ReadBytes(File("err.txt"));
    EXPECT_EQ(std::string(code.begin(), code.end()), "141\n") << format;
    EXPECT_EQ(std::string(err.begin(), err.end()), "") << format;
  }
}

// Folders named in -o are made; a song's name never leads an output out of
// its folder; a song without a folder of its own needs -o.
TEST_F(Qrtrender, OutputFoldersAndNames) {
  WriteSong("song.qrt", LivelySong(1, 20, 14));
  ProcessResult run = Render({"-q", "-o", "previews/{name}.flac", "song.qrt"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_TRUE(fs::is_regular_file(File("previews/song.flac")));

  fs::create_directory(File("in"));
  fs::copy_file(File("song.qrt"), File("in/...qrt"));
  run = Render({"-q", "-o", "out/{name}/x.wav", "in/...qrt"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_TRUE(fs::is_regular_file(File("out/...qrt/x.wav")));
  EXPECT_FALSE(fs::exists(File("x.wav")));

  run = Shell(ShellQuote(kQrtrender) + " -q /dev/stdin <song.qrt");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errorOutput.find("cannot name an output for /dev/stdin"), std::string::npos) << run.errorOutput;
  EXPECT_FALSE(fs::exists("/dev/stdin.wav"));
  run = Shell(ShellQuote(kQrtrender) + " -q -o piped.wav /dev/stdin <song.qrt");
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::vector<uint8_t> piped = ReadBytes(File("piped.wav"));
  EXPECT_EQ(piped.size(), WavHeaderSize(piped) + 20 * 960 * 4);
}

// Standard output that is a song (the shell's `1<>song.qrt` or `>> song.qrt`)
// is refused before a byte is written, as a named target would be.
TEST_F(Qrtrender, StandardOutputIsNeverASong) {
  WriteSong("song.qrt", LivelySong(2, 30, 12));
  WriteSong("other.qrt", LivelySong(1, 5, 13));
  const std::vector<uint8_t> song = ReadBytes(File("song.qrt")), other = ReadBytes(File("other.qrt"));
  const struct {
    const char* redirect;
    const char* line;
  } cases[] = {
      {"1<>song.qrt", "song.qrt: standard output: is the song itself; not replaced\n"},
      {">>song.qrt", "song.qrt: standard output: is the song itself; not replaced\n"},
      {"1<>other.qrt", "song.qrt: standard output: is a song file; not replaced\n"},
      {">>other.qrt", "song.qrt: standard output: is a song file; not replaced\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = Shell(ShellQuote(kQrtrender) + " -q -o - song.qrt " + c.redirect);
    EXPECT_EQ(run.exitCode, 1) << c.redirect;
    EXPECT_EQ(run.errorOutput, c.line) << c.redirect;
    EXPECT_EQ(ReadBytes(File("song.qrt")), song) << c.redirect;
    EXPECT_EQ(ReadBytes(File("other.qrt")), other) << c.redirect;
  }
  // Any other file takes the stream where the shell put it: `>>` appends.
  WriteBytes(File("log"), {'l', 'o', 'g'});
  const ProcessResult appended = Shell(ShellQuote(kQrtrender) + " -q -f raw -o - song.qrt >>log");
  EXPECT_EQ(appended.exitCode, 0) << appended.errorOutput;
  const std::vector<uint8_t> log = ReadBytes(File("log"));
  EXPECT_EQ(log.size(), 3 + 30 * 960 * 4u);
  EXPECT_EQ(std::string(log.begin(), log.begin() + 3), "log");
}

// The batch recorder of the player writes the same samples over their common
// length (its WAV ends on a whole block of its own).
TEST_F(Qrtrender, SamplesAgreeWithThePlayersBatchRecorder) {
  fs::copy_file(ExampleSong("canon_in_d.qrt"), File("canon.qrt"));
  const ProcessResult raw = Render({"-o", "canon.raw", "canon.qrt"});
  ASSERT_EQ(raw.exitCode, 0) << raw.errorOutput;
  const ProcessResult batch = RunProgram({PLAYQRT_BINARY, "canon.qrt", "batch.wav"}, dir.Path().string());
  ASSERT_EQ(batch.exitCode, 0) << batch.output;
  const std::vector<int16_t> ours = Samples(ReadBytes(File("canon.raw")));
  const std::vector<uint8_t> wav = ReadBytes(File("batch.wav"));
  const std::vector<int16_t> theirs = Samples(std::vector<uint8_t>(wav.begin() + 44, wav.end()));
  const size_t common = std::min(ours.size(), theirs.size());
  EXPECT_GT(common, 2u * 48000 * 60);
  EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + static_cast<ptrdiff_t>(common), theirs.begin()));
}

TEST_F(Qrtrender, InfoAndJsonTellWhatTheHeaderHolds) {
  SongFields cqv = LivelySong(5, 77, 1);
  cqv.interleaved = false;
  cqv.frameRate = 60;
  cqv.loopFrame = 12;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != 0x7F) cqv.info += static_cast<char>(b);  // Python's codec maps 0x7F to DEL, not to its glyph
  }
  WriteSong("cqv.qrt", cqv);
  SongFields tqv = LivelySong(1, 10, 2);
  tqv.magic = "TQV";
  tqv.info = "quote \" backslash \\ end";
  WriteSong("tqv.qrt", tqv);
  fs::copy_file(ExampleSong("ode_to_joy.qrt"), File("packed.qrt"));

  const ProcessResult json = Render({"--json", "--rate", "44100", "cqv.qrt", "tqv.qrt", "packed.qrt"});
  ASSERT_EQ(json.exitCode, 0) << json.errorOutput;
  EXPECT_EQ(json.errorOutput, "");
  std::ofstream(File("info.jsonl")) << json.output;
  const ProcessResult tool = Shell("python3 -m json.tool --json-lines info.jsonl");
  EXPECT_EQ(tool.exitCode, 0) << tool.errorOutput;
  // Python reads each header itself and compares every field.
  const ProcessResult check = RunProgram({"/usr/bin/env", "python3", std::string(PLAYQRT_SOURCE_DIR) +
                                                               "/tools/qrtrender/tests/check_info_json.py",
                                "info.jsonl", "44100", "cqv.qrt", "tqv.qrt", "packed.qrt"},
                               dir.Path().string());
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errorOutput;
  EXPECT_EQ(check.output, "3 songs match\n");

  // The text form holds the same numbers as the library's qrt_get_info.
  const ProcessResult text = Render({"--info", "packed.qrt"});
  ASSERT_EQ(text.exitCode, 0);
  const std::vector<uint8_t> bytes = ReadBytes(File("packed.qrt"));
  int status = 0;
  qrt_song* song = qrt_open(bytes.data(), bytes.size(), 0, &status);
  ASSERT_NE(song, nullptr);
  qrt_info info{};
  qrt_get_info(song, &info);
  const std::string expected = std::string("file:       packed.qrt\nformat:     ") + (info.cqv ? "CQV" : "TQV") +
                               "\nlayout:     " + (info.interleaved ? "interleaved" : "planar") +
                               "\npacked:     " + (info.packed ? "yes" : "no") +
                               "\nvoices:     " + std::to_string(info.voices) +
                               "\nframe rate: " + std::to_string(info.frame_rate) +
                               "\nframes:     " + std::to_string(info.frame_count) +
                               "\nloop frame: " + std::to_string(info.loop_frame) + "\nlength:     1:08.580\ninfo:       " +
                               std::string(reinterpret_cast<const char*>(info.info_text), info.info_length) + "\n";
  qrt_close(song);
  EXPECT_EQ(text.output, expected);

  // A rejected song: its line on standard error, an error object, exit 1.
  WriteBytes(File("bad.qrt"), {'X', 'Q', 'V', 1, 2, 3});
  const ProcessResult bad = Render({"--json", "tqv.qrt", "bad.qrt"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.errorOutput, "bad.qrt: not a song file\n");
  EXPECT_NE(bad.output.find("{\"file\": \"bad.qrt\", \"error\": \"not a song file\"}\n"), std::string::npos);
}

TEST_F(Qrtrender, RejectedSongsFailAloneAndTheOthersAreWritten) {
  WriteSong("a.qrt", LivelySong(2, 60, 21));
  WriteSong("c.qrt", LivelySong(3, 70, 22));
  WriteBytes(File("b.qrt"), {'R', 'I', 'F', 'F', 0, 0, 0, 0});
  SongFields nine = LivelySong(1, 10, 23);
  std::vector<uint8_t> nineBytes = SongFileBytes(nine);
  nineBytes[3] = 0x19;  // nine voices
  WriteBytes(File("d.qrt"), nineBytes);
  fs::create_directory(File("out"));
  const ProcessResult run = Render({"-j", "2", "-o", "out/", "a.qrt", "b.qrt", "missing.qrt", "c.qrt", "d.qrt"});
  EXPECT_EQ(run.exitCode, 1);
  // One line per failure, in whatever order the workers finished.
  for (const char* line : {"b.qrt: not a song file\n", "missing.qrt: No such file or directory\n",
                           "d.qrt: bad voice count\n"}) {
    EXPECT_NE(run.errorOutput.find(line), std::string::npos) << run.errorOutput;
  }
  EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 3);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(File("out"))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "c.wav"}));
  for (const char* song : {"a", "c"}) {
    EXPECT_TRUE(SoxSamples(File(std::string("out/") + song + ".wav")) ==
                RenderWithLibrary(ReadBytes(File(std::string(song) + ".qrt")), {}))
        << song;
  }
}

// A song arrives whole through a pipe; a file that does not start like a
// song is refused after its first bytes, even one without end.
TEST_F(Qrtrender, SongsAreReadToTheirEndAndOthersOnlyToTheirStart) {
  WriteSong("song.qrt", LivelySong(3, 400, 101));
  const ProcessResult piped = Shell("cat song.qrt | " + ShellQuote(kQrtrender) + " -o piped.wav /dev/stdin");
  ASSERT_EQ(piped.exitCode, 0) << piped.errorOutput;
  EXPECT_TRUE(SoxSamples(File("piped.wav")) == RenderWithLibrary(ReadBytes(File("song.qrt")), {}));
  const ProcessResult zero = Render({"-o", "zero.wav", "/dev/zero"});
  EXPECT_EQ(zero.exitCode, 1);
  EXPECT_EQ(zero.errorOutput, "/dev/zero: not a song file\n");
  const ProcessResult info = Render({"--info", "/dev/zero"});
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_EQ(info.errorOutput, "/dev/zero: not a song file\n");
  // 64 GiB (sparse): neither read nor given memory.
  WriteBytes(File("huge.qrt"), {'R', 'I', 'F', 'F'});
  fs::resize_file(File("huge.qrt"), uint64_t{64} << 30);
  const ProcessResult huge = Render({"-o", "huge.wav", "huge.qrt"});
  EXPECT_EQ(huge.exitCode, 1);
  EXPECT_EQ(huge.errorOutput, "huge.qrt: not a song file\n");
  EXPECT_FALSE(fs::exists(File("huge.wav")));
}

TEST_F(Qrtrender, ExistingOutputsAreReplacedOnlyWithForce) {
  WriteSong("song.qrt", LivelySong(1, 20, 31));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(File("song.wav"), old);
  fs::permissions(File("song.wav"), fs::perms(0640));

  ProcessResult run = Render({"song.qrt"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput, "song.qrt: song.wav: exists; --force replaces it\n");
  EXPECT_EQ(ReadBytes(File("song.wav")), old);

  run = Render({"--force", "song.qrt"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::vector<uint8_t> replaced = ReadBytes(File("song.wav"));
  EXPECT_EQ(replaced.size(), WavHeaderSize(replaced) + 20 * 960 * 4);
  EXPECT_EQ(fs::status(File("song.wav")).permissions(), fs::perms(0640));  // its mode is kept

  // A link is written through: the file it names is replaced, the link stays.
  WriteBytes(File("target.wav"), old);
  fs::create_symlink("target.wav", File("link.wav"));
  run = Render({"--force", "-o", "link.wav", "song.qrt"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_TRUE(fs::is_symlink(File("link.wav")));
  EXPECT_EQ(ReadBytes(File("target.wav")), ReadBytes(File("song.wav")));

  // New files get the mode the umask allows.
  run = Shell("umask 027 && " + ShellQuote(kQrtrender) + " -o new.wav song.qrt");
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(fs::status(File("new.wav")).permissions(), fs::perms(0640));

  // Songs are never replaced, not even with --force, and neither is a folder.
  WriteSong("other.qrt", LivelySong(1, 5, 32));
  const std::vector<uint8_t> otherSong = ReadBytes(File("other.qrt"));
  fs::create_directory(File("song.flac"));
  const struct {
    std::vector<std::string> args;
    std::string line;
  } refused[] = {
      {{"--force", "-f", "wav", "-o", "other.qrt", "song.qrt"}, "song.qrt: other.qrt: is a song file; not replaced\n"},
      {{"--force", "-f", "wav", "-o", "song.qrt", "song.qrt"}, "song.qrt: song.qrt: is the song itself; not replaced\n"},
      {{"--force", "-o", "{name}.flac", "song.qrt"}, "song.qrt: song.flac: is a folder\n"},
  };
  for (const auto& r : refused) {
    run = Render(r.args);
    EXPECT_EQ(run.exitCode, 1) << r.line;
    EXPECT_EQ(run.errorOutput, r.line);
  }
  EXPECT_EQ(ReadBytes(File("other.qrt")), otherSong);
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

TEST_F(Qrtrender, FifosAndDevicesAreWrittenInPlace) {
  WriteSong("song.qrt", LivelySong(2, 100, 41));
  ASSERT_EQ(Render({"-f", "flac", "-o", "file.flac", "song.qrt"}).exitCode, 0);
  ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);
  for (const char* format : {"wav", "flac"}) {
    std::string received;
    std::thread reader([&] {
      std::ifstream in(File("pipe"), std::ios::binary);
      received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const ProcessResult run = Render({"-f", format, "-o", "pipe", "song.qrt"});
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << format << ": " << run.errorOutput;
    EXPECT_TRUE(fs::is_fifo(File("pipe")));  // never replaced by a regular file
    WriteBytes(File("received"), std::vector<uint8_t>(received.begin(), received.end()));
    const std::vector<int16_t> decoded =
        std::string(format) == "wav" ? SoxSamples(File("received"), "-t wav") : FlacSamples(File("received"));
    EXPECT_TRUE(decoded == RenderWithLibrary(ReadBytes(File("song.qrt")), {})) << format;
  }
  const ProcessResult null = Render({"-o", "/dev/null", "-f", "flac", "song.qrt"});
  EXPECT_EQ(null.exitCode, 0) << null.errorOutput;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// A write that fails half-way (here a file-size limit) fails the song and
// leaves neither a temporary file nor a changed target behind.
TEST_F(Qrtrender, AFailedWriteLeavesNoTemporaryFile) {
  WriteSong("song.qrt", LivelySong(4, 500, 51));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(File("kept.flac"), old);
  for (const char* target : {"new.flac", "kept.flac"}) {
    const ProcessResult run = Shell("ulimit -f 40 && " + ShellQuote(kQrtrender) + " --force -o " + target + " song.qrt");
    EXPECT_EQ(run.exitCode, 1) << target;
    EXPECT_NE(run.errorOutput.find(std::string("song.qrt: ") + target + ": "), std::string::npos) << run.errorOutput;
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{}) << target;
  }
  EXPECT_FALSE(fs::exists(File("new.flac")));
  EXPECT_EQ(ReadBytes(File("kept.flac")), old);
}

// The files a process holds open in `folder`: its outputs while they are
// written, named or unnamed (an unnamed file shows as "folder/#inode (deleted)").
size_t FilesOpenIn(pid_t pid, const fs::path& folder) {
  size_t count = 0;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.parent_path() == folder && target.extension() != ".qrt") {
      ++count;
    }
  }
  return count;
}

TEST_F(Qrtrender, StopSignalsRemoveTemporaryFilesAndExitWith128PlusTheSignal) {
  WriteSong("a.qrt", LivelySong(8, 500, 61));
  WriteSong("b.qrt", LivelySong(8, 500, 62));
  // Every signal that ends a process by default, not only a terminal's.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2}) {
    // Ten hours of looping each: far more than the test waits.
    playqrt::testing::ChildProcess child(
        kQrtrender, {"-j", "2", "--repeat", "-1", "--length", "36000", "-f", "flac", "a.qrt", "b.qrt"},
        {.environment = {}, .passFd = -1, .workingDirectory = dir.Path().string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FilesOpenIn(child.Pid(), dir.Path()) < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(FilesOpenIn(child.Pid(), dir.Path()), 2u) << "the renders did not start";
    ::kill(child.Pid(), sig);
    EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 128 + sig) << strsignal(sig);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{}) << strsignal(sig);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.qrt", "b.qrt"})) << strsignal(sig);
  }
}

TEST_F(Qrtrender, ParallelRendersEqualOneAtATime) {
  std::vector<std::string> songs;
  for (int i = 0; i < 6; ++i) {
    songs.push_back("s" + std::to_string(i) + ".qrt");
    WriteSong(songs.back(), LivelySong(1 + i, 80 + 13 * i, 70 + static_cast<uint32_t>(i)));
  }
  fs::create_directory(File("one"));
  fs::create_directory(File("three"));
  std::vector<std::string> one = {"-j", "1", "--repeat", "2", "-f", "flac", "-o", "one/"};
  std::vector<std::string> three = {"-j", "3", "--repeat", "2", "-f", "flac", "-o", "three/{name}.flac"};
  one.insert(one.end(), songs.begin(), songs.end());
  three.insert(three.end(), songs.begin(), songs.end());
  ASSERT_EQ(Render(one).exitCode, 0);
  ASSERT_EQ(Render(three).exitCode, 0);
  for (int i = 0; i < 6; ++i) {
    const std::string name = "s" + std::to_string(i) + ".flac";
    EXPECT_EQ(ReadBytes(File("one/" + name)), ReadBytes(File("three/" + name))) << name;
    EXPECT_FALSE(ReadBytes(File("one/" + name)).empty());
  }
}

TEST_F(Qrtrender, UsageErrorsExitWith2AndWriteNothing) {
  WriteSong("a.qrt", LivelySong(1, 10, 81));
  WriteSong("b.qrt", LivelySong(1, 10, 82));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-o", "one.wav", "a.qrt", "b.qrt"}, "names one file"},
      {{"--rate", "100", "a.qrt"}, "--rate"},
      {{"-f", "opus", "--rate", "44100", "a.qrt"}, "opus: Opus only supports sample rates"},
      {{"-o", "a.xyz", "a.qrt"}, "--format"},
      {{"--repeat", "-1", "a.qrt"}, "--length"},
      {{}, "no song"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = Render(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.errorOutput.rfind("qrtrender: ", 0), 0u) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("--help"), std::string::npos);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.qrt", "b.qrt"})) << c.message;
  }
  const ProcessResult help = Render({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.output.rfind("Usage: qrtrender [OPTION]... SONG...\n", 0), 0u);
  const ProcessResult version = Render({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, std::string("qrtrender ") + qrt_version() + " (library " + qrt_version() + ")\n");
}

// Runs the program with standard error on a terminal of its own.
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

TEST_F(Qrtrender, ProgressBarOnlyOnATerminalAndNotWithQuiet) {
  WriteSong("a.qrt", LivelySong(2, 300, 91));
  WriteSong("b.qrt", LivelySong(2, 300, 92));
  const std::string bar =
      StandardErrorOnATerminal({kQrtrender, "-f", "flac", "a.qrt", "b.qrt"}, dir.Path().string());
  // The bar counts seconds of audio and tells the time left; the summary
  // stays on the last line: files, seconds of audio, time taken, speed.
  EXPECT_NE(bar.find(" of 12.0 s of audio"), std::string::npos) << bar;
  EXPECT_NE(bar.find(" left "), std::string::npos) << bar;
  const size_t summary = bar.rfind("\r2 files, 12.0 s of audio in ");
  ASSERT_NE(summary, std::string::npos) << bar;
  EXPECT_EQ(bar.substr(bar.find("x real time", summary)), "x real time\033[K\r\n");  // the terminal adds the \r
  EXPECT_TRUE(fs::exists(File("a.flac")) && fs::exists(File("b.flac")));
  EXPECT_EQ(StandardErrorOnATerminal({kQrtrender, "-q", "--force", "-f", "flac", "a.qrt", "b.qrt"},
                                     dir.Path().string()),
            "");
}


// The strings libsndfile reads back from a file: title, comment, software.
struct ReadTags {
  std::string title, comment, software;
  bool opened = false;
};

ReadTags TagsOf(const std::string& path) {
  ReadTags tags;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return tags;
  tags.opened = true;
  auto text = [&](int field) {
    const char* s = sf_get_string(file, field);
    return std::string(s != nullptr ? s : "");
  };
  tags.title = text(SF_STR_TITLE);
  tags.comment = text(SF_STR_COMMENT);
  tags.software = text(SF_STR_SOFTWARE);
  sf_close(file);
  return tags;
}

// The 16-bit sum of the voices' samples, value by value.
std::vector<int16_t> SumOf(const std::vector<std::vector<int16_t>>& voices) {
  std::vector<int16_t> sum(voices.at(0).size(), 0);
  for (const auto& voice : voices) {
    EXPECT_EQ(voice.size(), sum.size());
    for (size_t i = 0; i < sum.size() && i < voice.size(); ++i) {
      sum[i] = static_cast<int16_t>(static_cast<uint16_t>(sum[i]) + static_cast<uint16_t>(voice[i]));
    }
  }
  return sum;
}

bool Sounds(const std::vector<int16_t>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](int16_t x) { return x != 0 && x != -1; });
}

// --stems: decoded, the voices' files add up exactly to the decoded mix,
// which is the library's; a voice muted with --mute gets no file, and the
// other voices' files are those of the render without the mute.
TEST_F(Qrtrender, StemsAddUpExactlyToTheMix) {
  WriteSong("song.qrt", LivelySong(4, 60, 41));
  const std::vector<int16_t> library = RenderWithLibrary(ReadBytes(File("song.qrt")), {});
  ProcessResult run = Render({"--stems", "-o", "all.flac", "song.qrt"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  std::vector<std::vector<int16_t>> voices;
  for (int v = 1; v <= 4; ++v) {
    voices.push_back(FlacSamples(File("all.voice" + std::to_string(v) + ".flac")));
    EXPECT_TRUE(Sounds(voices.back())) << "voice " << v;
  }
  EXPECT_FALSE(fs::exists(File("all.voice5.flac")));
  const std::vector<int16_t> mix = FlacSamples(File("all.flac"));
  EXPECT_TRUE(mix == library);
  EXPECT_TRUE(SumOf(voices) == mix);
  EXPECT_EQ(TagsOf(File("all.voice3.flac")).title, "song (voice 3)");

  run = Render({"--stems", "--mute", "2,4", "-f", "flac", "-o", "muted/", "song.qrt"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(fs::exists(File("muted/song.voice2.flac")), false);
  EXPECT_EQ(fs::exists(File("muted/song.voice4.flac")), false);
  const std::vector<int16_t> first = FlacSamples(File("muted/song.voice1.flac"));
  const std::vector<int16_t> third = FlacSamples(File("muted/song.voice3.flac"));
  EXPECT_TRUE(first == voices[0]);
  EXPECT_TRUE(third == voices[2]);
  const std::vector<int16_t> mutedMix = FlacSamples(File("muted/song.flac"));
  EXPECT_TRUE(mutedMix == RenderWithLibrary(ReadBytes(File("song.qrt")), {48000, 0, 0xA}));
  EXPECT_TRUE(SumOf({first, third}) == mutedMix);
}

// Every format qrtrender writes takes stems, under the same names; the
// lossless ones add up exactly. With --fade, --length and --start each file
// is cut and faded like the mix.
TEST_F(Qrtrender, StemsInEveryFormat) {
  WriteSong("song.qrt", LivelySong(3, 40, 42));
  for (const char* format : {"wav", "raw", "flac", "vorbis", "opus", "mp3"}) {
    const std::string folder = std::string(format) + "/";
    const ProcessResult run = Render({"--stems", "-f", format, "-o", folder, "song.qrt"});
    ASSERT_EQ(run.exitCode, 0) << format << ": " << run.errorOutput;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(File(folder))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::string ext = names.empty() ? "" : fs::path(names[0]).extension().string();
    std::vector<std::string> expected = {"song" + ext, "song.voice1" + ext, "song.voice2" + ext, "song.voice3" + ext};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << format;
    for (const auto& name : names) EXPECT_GT(fs::file_size(File(folder + name)), 1000u) << name;
  }
  auto raw = [&](const std::string& name) { return Samples(ReadBytes(File("raw/" + name))); };
  EXPECT_TRUE(SumOf({raw("song.voice1.raw"), raw("song.voice2.raw"), raw("song.voice3.raw")}) == raw("song.raw"));
  EXPECT_TRUE(SumOf({SoxSamples(File("wav/song.voice1.wav")), SoxSamples(File("wav/song.voice2.wav")),
                     SoxSamples(File("wav/song.voice3.wav"))}) == raw("song.raw"));

  // Cut and faded: each file is the uncut one's stretch, faded on its own.
  const ProcessResult cut =
      Render({"--stems", "-f", "raw", "--start", "0.2", "--length", "0.5", "--fade", "0.25", "-o", "cut/", "song.qrt"});
  ASSERT_EQ(cut.exitCode, 0) << cut.errorOutput;
  for (const std::string name : {"song.raw", "song.voice2.raw"}) {
    const std::vector<int16_t> whole = raw(name), part = Samples(ReadBytes(File("cut/" + name)));
    ASSERT_EQ(part.size(), 2u * 24000) << name;
    // The first half of the cut is not faded.
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 2 * 12000, whole.begin() + 2 * 9600)) << name;
    EXPECT_LT(Rms(std::vector<int16_t>(part.end() - 2 * 1000, part.end()), 0), Rms(whole, 0) / 4) << name;
  }
}

// The outputs' rules hold for every voice's file: an existing one stops
// the song before anything is written (and stays), --force replaces it;
// songs render in parallel to the same files as one at a time.
TEST_F(Qrtrender, StemsFollowTheOutputRules) {
  WriteSong("a.qrt", LivelySong(2, 30, 43));
  WriteSong("b.qrt", LivelySong(5, 35, 44));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(File("a.voice2.wav"), old);
  ProcessResult run = Render({"--stems", "a.qrt", "b.qrt"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput, "a.qrt: a.voice2.wav: exists; --force replaces it\n");
  EXPECT_EQ(ReadBytes(File("a.voice2.wav")), old);
  EXPECT_FALSE(fs::exists(File("a.wav")));
  EXPECT_FALSE(fs::exists(File("a.voice1.wav")));
  EXPECT_TRUE(fs::exists(File("b.voice5.wav")));  // the other song is written
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});

  run = Render({"--stems", "--force", "a.qrt"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_NE(ReadBytes(File("a.voice2.wav")), old);

  ASSERT_EQ(Render({"--stems", "-j", "1", "-f", "flac", "-o", "one/{name}/{voice}.flac", "a.qrt", "b.qrt"}).exitCode, 0);
  ASSERT_EQ(Render({"--stems", "-j", "2", "-f", "flac", "-o", "two/{name}/{voice}.flac", "a.qrt", "b.qrt"}).exitCode, 0);
  for (const std::string name : {"a/mix", "a/1", "a/2", "b/mix", "b/5"}) {
    EXPECT_FALSE(ReadBytes(File("one/" + name + ".flac")).empty()) << name;
    EXPECT_EQ(ReadBytes(File("one/" + name + ".flac")), ReadBytes(File("two/" + name + ".flac"))) << name;
  }
  EXPECT_FALSE(fs::exists(File("one/a/3.flac")));

  // Usage errors: nothing is written.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--stems", "-o", "-", "a.qrt"}, {"-o", "{voice}.wav", "a.qrt"}}) {
    run = Render(args);
    EXPECT_EQ(run.exitCode, 2) << args[1];
  }
}

// Every format that carries tags gets the song's name, its info text in
// UTF-8 and the program's name and version, as files and as streams.
TEST_F(Qrtrender, TagsCarryTitleCommentAndEncoder) {
  SongFields s = LivelySong(2, 40, 111);
  s.info = "Caf\x82 \xDB\xB0 \x01 end";  // code page 437: e acute, full block, light shade, smiling face
  WriteSong("My Song.qrt", s);
  const std::string utf8 = "Caf\u00e9 \u2588\u2591 \u263a end";
  const std::string version = std::string("qrtrender ") + qrt_version();
  const ProcessResult formats = Render({"--formats"});
  const struct {
    const char* format;
    bool software;  // MP3 (ID3) has no field for it
    std::string comment;
  } cases[] = {
      {"wav", true, utf8},
      {"flac", true, utf8},
      {"vorbis", true, utf8},
      {"opus", true, utf8},
      // libsndfile hands MP3 tags to LAME, which writes them as ISO 8859-1
      // (and libsndfile reads those bytes back as they are): what lies
      // beyond it becomes '?'.
      {"mp3", false, "Caf\xe9 ?? ? end"},
  };
  for (const auto& c : cases) {
    if (formats.output.find(std::string(c.format) + "\n") == std::string::npos) continue;
    for (bool stream : {false, true}) {
      const std::string label = std::string(c.format) + (stream ? " stream" : " file");
      const ProcessResult run = stream ? Shell(ShellQuote(kQrtrender) + " -o - -f " + c.format + " 'My Song.qrt' | cat >out")
                                   : Render({"--force", "-f", c.format, "-o", "out", "My Song.qrt"});
      ASSERT_EQ(run.exitCode, 0) << label << ": " << run.errorOutput;
      const ReadTags tags = TagsOf(File("out"));
      ASSERT_TRUE(tags.opened) << label;
      EXPECT_EQ(tags.title, "My Song") << label;
      EXPECT_EQ(tags.comment, c.comment) << label;
      if (c.software) {
        // libsndfile adds its own name and version after ours.
        EXPECT_EQ(tags.software.rfind(version + " (libsndfile", 0), 0u) << label << ": " << tags.software;
      }
      fs::remove(File("out"));
    }
  }
}

TEST_F(Qrtrender, QualityAndCompressionReachTheEncoders) {
  fs::copy_file(ExampleSong("drunken_sailor.qrt"), File("s.qrt"));
  const ProcessResult formats = Render({"--formats"});
  auto size = [&](const std::vector<std::string>& options, const std::string& name) -> uintmax_t {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--force", "--length", "20", "-o", name, "s.qrt"});
    const ProcessResult run = Render(args);
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.errorOutput;
    return fs::exists(File(name)) ? fs::file_size(File(name)) : 0;
  };
  for (const char* extension : {"ogg", "opus", "mp3"}) {
    const std::string name = std::string("q.") + extension;
    const std::string format = std::string(extension) == "ogg" ? "vorbis" : extension;
    if (formats.output.find(format + "\n") == std::string::npos) continue;
    const uintmax_t low = size({"--quality", "0"}, name);
    const uintmax_t middle = size({"--quality", "0.5"}, name);
    const uintmax_t high = size({"--quality", "1"}, name);
    EXPECT_LT(low, middle) << extension;
    EXPECT_LT(middle, high) << extension;
    EXPECT_GT(low, 0u) << extension;
  }
  // The documented defaults are those settings: byte for byte where the
  // format has no random stream number.
  if (formats.output.find("mp3\n") != std::string::npos) {
    size({}, "default.mp3");
    size({"--quality", "0.6"}, "q06.mp3");
    EXPECT_EQ(ReadBytes(File("default.mp3")), ReadBytes(File("q06.mp3")));
  }
  size({}, "default.flac");
  size({"--compression", "5"}, "c5.flac");
  EXPECT_EQ(ReadBytes(File("default.flac")), ReadBytes(File("c5.flac")));
  // Lossless at every level, smaller at 8 than at 0.
  const uintmax_t fastest = size({"--compression", "0"}, "c0.flac");
  const uintmax_t smallest = size({"--compression", "8"}, "c8.flac");
  EXPECT_LT(smallest, fastest);
  EXPECT_TRUE(FlacSamples(File("c0.flac")) == FlacSamples(File("c8.flac")));
  EXPECT_TRUE(FlacSamples(File("c8.flac")) == RenderWithLibrary(ReadBytes(File("s.qrt")), {48000, 0, 0, 20 * 48000}));
  // A setting no chosen format uses is a usage error.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--quality", "0.5", "-o", "x.wav", "s.qrt"},
                                                                 {"--compression", "3", "-o", "x.mp3", "s.qrt"}}) {
    const ProcessResult run = Render(args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.errorOutput.find(args[0] + " applies to"), std::string::npos) << run.errorOutput;
  }
}

// A write that fails (a full device, a file-size limit) fails the song in
// every format, with the system's reason on standard error, and leaves
// neither a temporary file nor a changed target. libsndfile's MP3 writer
// only logs a short write, and its Vorbis writer reports it as an internal
// error: the program keeps the system's own error of the write.
TEST_F(Qrtrender, FailedWritesFailTheSongInEveryFormat) {
  fs::copy_file(ExampleSong("ode_to_joy.qrt"), File("song.qrt"));
  const ProcessResult formats = Render({"--formats"});
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const char* format : {"wav", "flac", "vorbis", "opus", "mp3", "raw"}) {
    if (formats.output.find(std::string(format) + "\n") == std::string::npos) continue;
    const ProcessResult full = Render({"-f", format, "-o", "/dev/full", "song.qrt"});
    EXPECT_EQ(full.exitCode, 1) << format;
    EXPECT_EQ(full.output, "") << format;
    // The first line; a sanitizer build may add its report of suppressed
    // leaks (libsndfile's Vorbis writer loses its first set-up here).
    EXPECT_EQ(full.errorOutput.substr(0, full.errorOutput.find('\n') + 1), "song.qrt: /dev/full: No space left on device\n") << format;
    // 800 blocks of 512 bytes: every format's output of this song is larger.
    for (const char* target : {"new.output", "kept.output"}) {
      WriteBytes(File("kept.output"), old);
      fs::remove(File("new.output"));
      const ProcessResult run =
          Shell("ulimit -f 800 && " + ShellQuote(kQrtrender) + " --force -f " + format + " -o " + target + " song.qrt");
      EXPECT_EQ(run.exitCode, 1) << format << " " << target;
      EXPECT_EQ(run.errorOutput, std::string("song.qrt: ") + target + ": File too large\n") << format;
      EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{}) << format;
      EXPECT_FALSE(fs::exists(File("new.output"))) << format;
      EXPECT_EQ(ReadBytes(File("kept.output")), old) << format;
    }
  }
}


// Memory that runs out is a line and exit 1, never an abort: here a song
// file too large for the address space the program is given.
TEST_F(Qrtrender, OutOfMemoryIsALineAndExit1) {
  if (playqrt::testing::SanitizerBuild) GTEST_SKIP() << "the sanitizers' runtime needs far more address space than the limit leaves";
  SongFields s = LivelySong(1, 10, 121);
  WriteSong("big.qrt", s);
  fs::resize_file(File("big.qrt"), uint64_t{1} << 30);  // sparse: costs no disk
  WriteSong("small.qrt", LivelySong(1, 10, 122));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--info"}, std::vector<std::string>{"--json"}, std::vector<std::string>{"-j", "1", "-f", "flac"}}) {
    std::string command = "ulimit -v 400000 && " + ShellQuote(kQrtrender);
    for (const std::string& a : args) command += " " + a;
    const ProcessResult run = Shell(command + " big.qrt small.qrt");
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_EQ(run.errorOutput, "big.qrt: out of memory\n") << args[0];
  }
  // The other song was rendered.
  EXPECT_TRUE(FlacSamples(File("small.flac")) == RenderWithLibrary(ReadBytes(File("small.qrt")), {}));
  EXPECT_FALSE(fs::exists(File("big.flac")));
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// --info and --json read the header alone: a packed song of 28 bytes that
// announces (and would unpack to) 1 GiB costs them no more than any other.
TEST_F(Qrtrender, InfoReadsTheHeaderAloneWhateverAPackedSongAnnounces) {
  // A literal, one long match of offset 1 over 1 GiB, the end marker.
  constexpr uint32_t kMatch = 1073741000;
  playqrt::testing::StreamBuilder stream(0x41);
  stream.LongCode(3).Byte(0x01).Gamma(kMatch).End();
  const uint32_t unpacked = 1 + kMatch + 2;  // an offset below 128 adds 2 to the length
  std::vector<uint8_t> song = {'C', 'Q', 'V', 0x41, 50, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) song.push_back(static_cast<uint8_t>(unpacked >> (8 * k)));
  const std::vector<uint8_t>& packed = stream.Bytes();
  song.insert(song.end(), packed.begin(), packed.end());
  ASSERT_EQ(song.size(), 28u);
  WriteBytes(File("big.qrt"), song);
  for (const char* option : {"--info", "--json"}) {
    const playqrt::testing::ProcessResult run = playqrt::testing::RunProcess(
        kQrtrender, {option, "big.qrt"}, {.workingDirectory = dir.Path().string(), .separateErrorOutput = true});
    EXPECT_EQ(run.exitCode, 0) << option << ": " << run.errorOutput;
    EXPECT_NE(run.output.find(std::to_string(unpacked / 6)), std::string::npos) << run.output;  // the frames
    // The program's own few megabytes (more under the sanitizers' runtime).
    EXPECT_LT(run.maxResidentKb, playqrt::testing::SanitizerBuild ? 200 * 1024 : 32 * 1024) << option;
  }
}

// A song whose frame rate is above the sample rate plays at a higher one:
// it is not called damaged.
TEST_F(Qrtrender, AFrameRateAboveTheSampleRateIsSaidAsSuch) {
  SongFields fast = LivelySong(1, 100, 151);
  fast.frameRate = 10000;
  WriteSong("fast.qrt", fast);
  const std::string line = "fast.qrt: " + std::string(qrt_status_text(QRT_FRAME_RATE_TOO_HIGH)) + "\n";
  EXPECT_EQ(line, "fast.qrt: frame rate above the sample rate\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--rate", "8000", "-o", "x.wav", "fast.qrt"},
                                              std::vector<std::string>{"--rate", "8000", "--info", "fast.qrt"}}) {
    const ProcessResult run = Render(args);
    EXPECT_EQ(run.exitCode, 1) << args[2];
    EXPECT_EQ(run.errorOutput, line) << args[2];
  }
  EXPECT_FALSE(fs::exists(File("x.wav")));
  const ProcessResult at48000 = Render({"-o", "x.wav", "fast.qrt"});
  EXPECT_EQ(at48000.exitCode, 0) << at48000.errorOutput;
}

// Names are shown with control characters (C0, DEL and C1) and bytes that
// are not UTF-8 as \xNN, in error lines and in --info; JSON escapes them.
TEST_F(Qrtrender, NamesCannotSteerTheTerminal) {
  const std::string name = "a\xc2\x9b" "2J\x1b]0;t\x07\xff.qrt";  // CSI (C1), OSC, an invalid byte
  const std::string shown = "a\\xc2\\x9b2J\\x1b]0;t\\x07\\xff.qrt";
  WriteSong(name, LivelySong(1, 10, 131));
  const ProcessResult info = Render({"--info", name});
  ASSERT_EQ(info.exitCode, 0) << info.errorOutput;
  EXPECT_EQ(info.output.rfind("file:       " + shown + "\n", 0), 0u) << info.output;
  const ProcessResult json = Render({"--json", name});
  EXPECT_EQ(json.output.rfind("{\"file\": \"a\\u009b2J\\u001b]0;t\\u0007\uFFFD.qrt\"", 0), 0u) << json.output;
  WriteBytes(File(name), {'X', 'Q', 'V'});
  const ProcessResult rejected = Render({"-o", "out.wav", name});
  EXPECT_EQ(rejected.exitCode, 1);
  EXPECT_EQ(rejected.errorOutput, shown + ": not a song file\n");
}

// --start: the render begins with the tick of the frame that holds the time
// (floor(time x frame rate)); --length counts from there, repeats follow.
struct StartCase {
  const char* song;
  std::vector<std::string> options;
  uint32_t frame;       // the song frame the render starts with
  LibraryRender full;   // the render from the song's start that holds it
  uint64_t frames;      // sample frames the render with --start holds
};

std::vector<StartCase> StartCases() {
  return {
      {"song.qrt", {"--start", "1.3"}, 65, {}, (200 - 65) * 960},
      {"song.qrt", {"--start", "0:01.31"}, 65, {}, (200 - 65) * 960},  // inside frame 65
      {"song.qrt", {"--start", "2", "--repeat", "2"}, 100, {48000, 2, 0, UINT64_MAX}, (100 + 2 * 150) * 960},
      {"song.qrt", {"--start", "2.5", "--length", "1", "--rate", "44100"}, 125, {44100, 0, 0, UINT64_MAX}, 44100},
      {"sailor.qrt", {"--start", "30"}, 1500, {}, (2571 - 1500) * 960},
  };
}

class QrtrenderStart : public Qrtrender {
 protected:
  void SetUp() override {
    SongFields s = LivelySong(3, 200, 141);
    s.loopFrame = 50;
    WriteSong("song.qrt", s);
    fs::copy_file(ExampleSong("drunken_sailor.qrt"), File("sailor.qrt"));
  }
  std::vector<int16_t> RenderFrom(const StartCase& c) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--force", "-o", "start.raw", c.song});
    const ProcessResult run = Render(args);
    EXPECT_EQ(run.exitCode, 0) << c.options[1] << ": " << run.errorOutput;
    return Samples(ReadBytes(File("start.raw")));
  }
  std::vector<int16_t> TailOfFullRender(const StartCase& c) {
    const std::vector<int16_t> full = RenderWithLibrary(ReadBytes(File(c.song)), c.full);
    const uint64_t first = uint64_t{c.frame} * (c.full.sampleRate / 50);  // both songs have 50 frames per second
    if (2 * (first + c.frames) > full.size()) return {};
    return {full.begin() + static_cast<ptrdiff_t>(2 * first),
            full.begin() + static_cast<ptrdiff_t>(2 * (first + c.frames))};
  }
};

TEST_F(QrtrenderStart, StartsWithTheFrameThatHoldsTheTime) {
  for (const StartCase& c : StartCases()) {
    LibraryRender seeked = c.full;
    seeked.seekFrame = c.frame;
    seeked.maxFrames = c.frames;
    const std::vector<int16_t> part = RenderFrom(c);
    EXPECT_EQ(part.size(), 2 * c.frames) << c.options[1];
    EXPECT_TRUE(part == RenderWithLibrary(ReadBytes(File(c.song)), seeked)) << c.song << " " << c.options[1];
  }
  // At or beyond the end: the song fails, nothing is written.
  const ProcessResult beyond = Render({"--start", "4", "-o", "beyond.wav", "song.qrt"});
  EXPECT_EQ(beyond.exitCode, 1);
  EXPECT_EQ(beyond.errorOutput, "song.qrt: --start is at or beyond the song's end (0:04.000)\n");
  EXPECT_FALSE(fs::exists(File("beyond.wav")));
}

// The same samples as a full render from that frame's first sample on: the
// library's seek is exact.
TEST_F(QrtrenderStart, EqualsTheTailOfTheFullRender) {
  for (const StartCase& c : StartCases()) {
    const std::vector<int16_t> tail = TailOfFullRender(c);
    ASSERT_EQ(tail.size(), 2 * c.frames) << c.options[1];
    EXPECT_TRUE(RenderFrom(c) == tail) << c.song << " " << c.options[1];
  }
}

}  // namespace
}  // namespace qrtrender::testing
