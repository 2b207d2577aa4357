// The plugin as VLC itself plays it: cvlc with the dummy interface and the
// file audio output, which writes every sample VLC plays (it runs in real
// time, so the songs are short ones made here). The expected samples come
// from the library, called here directly. VLC refuses to run as root, so
// under root it runs as "nobody", with the songs, the plugin and a home of
// its own readable and the output folder writable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "playqrt/playqrt.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "songwriter/song_writer.h"

namespace playqrt::testing {
namespace {

namespace fs = std::filesystem;
namespace sw = playqrt::songwriter;

// Random records for every voice: every sample frame differs from its
// neighbours', so a sample too many or too few at any place shows.
std::vector<uint8_t> MakeSong(uint32_t seed, uint32_t frames, uint16_t frameRate, uint32_t loopFrame = 0,
                              const std::string& infoText = "") {
  std::mt19937 random(seed);
  sw::SongFile song;
  song.magic = seed % 2 == 0 ? sw::Magic::Tqv : sw::Magic::Cqv;
  song.layout = seed % 3 == 0 ? sw::Layout::Planar : sw::Layout::Interleaved;
  song.packed = seed % 4 == 1;
  song.frameRate = frameRate;
  song.loopFrame = loopFrame;
  song.voiceCount = 3;
  song.infoText = infoText;
  song.frames.resize(frames);
  for (auto& frame : song.frames) {
    for (size_t v = 0; v < song.voiceCount; ++v) {
      for (auto& byte : frame[v].bytes) byte = static_cast<uint8_t>(random());
    }
  }
  return sw::WriteSong(song);
}

struct LibraryPlay {
  int repeat = 0;
  uint32_t seekFrame = 0;  // 0: no seek
  uint64_t drop = 0;       // sample frames dropped after the seek
};

// The library's samples at 48000 Hz: opened afresh, put at a frame, told
// the repeats, rendered to the end.
std::vector<int16_t> RenderWithLibrary(const std::vector<uint8_t>& song, const LibraryPlay& play = {}) {
  int status = QRT_OK;
  qrt_song* handle = qrt_open(song.data(), song.size(), 48000, &status);
  EXPECT_NE(handle, nullptr) << qrt_status_text(status);
  if (handle == nullptr) return {};
  if (play.seekFrame != 0) {
    EXPECT_EQ(qrt_seek(handle, play.seekFrame), QRT_OK);
  }
  EXPECT_EQ(qrt_set_repeat(handle, play.repeat), QRT_OK);
  std::vector<int16_t> samples;
  std::vector<int16_t> block(2 * 4096);
  while (size_t got = qrt_render(handle, block.data(), 4096)) {
    samples.insert(samples.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(2 * got));
  }
  qrt_close(handle);
  samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(std::min<size_t>(2 * play.drop, samples.size())));
  return samples;
}

// Equal, or the first difference and the lengths in sample frames.
void ExpectSameSamples(const std::vector<int16_t>& actual, const std::vector<int16_t>& expected) {
  EXPECT_EQ(actual.size() / 2, expected.size() / 2) << "sample frames";
  const size_t common = std::min(actual.size(), expected.size());
  const auto diff = std::mismatch(actual.begin(), actual.begin() + static_cast<ptrdiff_t>(common), expected.begin());
  if (diff.first != actual.begin() + static_cast<ptrdiff_t>(common)) {
    const auto at = static_cast<size_t>(diff.first - actual.begin());
    ADD_FAILURE() << "first difference at sample frame " << at / 2 << ": " << *diff.first << " instead of "
                  << *diff.second;
  }
}

struct WavFile {
  unsigned channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return v;
}

// The file audio output's WAV: "fmt " and "data" chunks, read by chunk.
WavFile ReadWav(const std::vector<uint8_t>& b) {
  WavFile wav;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return wav;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + 4));
    const size_t size = std::min<size_t>(Le(b, at + 4, 4), b.size() - at - 8);
    if (id == "fmt ") {
      wav.channels = Le(b, at + 10, 2);
      wav.rate = Le(b, at + 12, 4);
      wav.bits = Le(b, at + 22, 2);
    } else if (id == "data") {
      for (size_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(static_cast<int16_t>(Le(b, at + 8 + i, 2)));
    }
    at += 8 + size + (size & 1);
  }
  return wav;
}

class VlcPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(CVLC, X_OK) != 0) GTEST_SKIP() << CVLC << " is missing: scripts/setup.sh test installs VLC";
    // The folder is the user's home and holds songs and output: open to
    // the user VLC runs as.
    fs::permissions(dir_.Path(), fs::perms::all);
    fs::create_directory(dir_.Path() / "home");
    fs::permissions(dir_.Path() / "home", fs::perms::all);
  }

  std::string Song(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.Write(name, bytes);
    fs::permissions(dir_.Path() / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return dir_.File(name);
  }

  // cvlc plays the items and quits; the result holds what it printed, the
  // WAV's format and samples. --reset-plugins-cache: the plugin cache is
  // written under the temporary home, never into VLC's own folder.
  ProcessResult Play(const std::vector<std::string>& items, const std::vector<std::string>& options, WavFile* wav) {
    std::vector<std::string> args{"-I", "dummy", "--play-and-exit"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), items.begin(), items.end());
    return RunWithFileOutput(CVLC, args, wav);
  }

  // The program with VLC's options for the file audio output after `args`.
  ProcessResult RunWithFileOutput(const std::string& program, std::vector<std::string> args, WavFile* wav) {
    const std::string out = dir_.File("out.wav");
    for (std::string option : {"--no-dbus", "--reset-plugins-cache", "--aout=afile", "--audiofile-format=s16",
                               "--audiofile-channels=2", "--audiofile-wav", "--verbose=2"}) {
      args.push_back(option);
    }
    args.push_back("--audiofile-file=" + out);
    ProcessOptions run = RunOptions();
    ProcessResult result = RunProcess(program, args, run);
    *wav = ReadWav(dir_.Read("out.wav"));
    return result;
  }

  // As the user VLC accepts, with a home of its own and the plugin as built.
  ProcessOptions RunOptions() const {
    ProcessOptions run;
    run.environment = {{"VLC_PLUGIN_PATH", VLC_PLUGIN_BUILD_DIR},
                       {"HOME", (dir_.Path() / "home").string()},
                       {"XDG_CONFIG_HOME", (dir_.Path() / "home").string()},
                       {"XDG_CACHE_HOME", (dir_.Path() / "home").string()},
                       {"LC_ALL", "C.UTF-8"}};
    run.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
    run.user = UnprivilegedUserIfRoot();
    run.timeout = std::chrono::seconds(60);
    return run;
  }

  // The media probe's "name=value" lines for a file.
  std::map<std::string, std::string> Parse(const std::string& file, const std::vector<std::string>& options = {}) {
    ProcessOptions run = RunOptions();
    run.separateErrorOutput = true;
    std::vector<std::string> args{file};
    args.insert(args.end(), options.begin(), options.end());
    const ProcessResult result = RunProcess(MEDIA_PROBE, args, run);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errorOutput;
    std::map<std::string, std::string> values;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
  }

  TempDir dir_;
};

TEST_F(VlcPlayer, PlaysTheLibrarysSamplesAt48000) {
  // A planar CQV song with an info text, and a packed TQV one: 1.2 s each.
  for (uint32_t seed : {3u, 5u}) {
    SCOPED_TRACE(seed);
    const auto song = MakeSong(seed, 60, 50, 0, "info");
    WavFile wav;
    const ProcessResult run = Play({Song("song.qrt", song)}, {}, &wav);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(wav.channels, 2u);
    EXPECT_EQ(wav.rate, 48000u);
    EXPECT_EQ(wav.bits, 16u);
    ExpectSameSamples(wav.samples, RenderWithLibrary(song));
  }
}

TEST_F(VlcPlayer, PlaylistsShowTheLengthAndTheInfoTextInUtf8) {
  if (std::string(MEDIA_PROBE).empty()) GTEST_SKIP() << "libvlc-dev is missing: scripts/setup.sh test installs it";
  // Code page 437 in the info text: a smiley (0x01), e acute (0x82) and a
  // box corner (0xC9), as the player's screen draws them.
  const auto song = MakeSong(7, 123, 60, 0, "Tune \x01 caf\x82 \xC9");
  auto values = Parse(Song("tune.qrt", song));
  EXPECT_EQ(values["parsed"], "done");
  // 123 frames of 800 samples: 2.05 s.
  EXPECT_EQ(values["duration_ms"], "2050");
  EXPECT_EQ(values["description"], "Tune \u263A caf\u00E9 \u2554");
  // With repeats the length is the whole stream: the section from frame
  // 100 (23 frames) twice more. Endless: no length.
  auto looping = MakeSong(7, 123, 60, 100);
  const std::string loopFile = Song("loop.qrt", looping);
  // libvlc gives the length in milliseconds, rounded to the nearest from the
  // plugin's microseconds (rounded down).
  const uint64_t us = uint64_t{123 + 2 * 23} * 800 * 1000000 / 48000;
  EXPECT_EQ(Parse(loopFile, {"--qrt-repeats=2"})["duration_ms"], std::to_string((us + 500) / 1000));
  const std::string endless = Parse(loopFile, {"--qrt-repeats=-1"})["duration_ms"];
  EXPECT_TRUE(endless == "0" || endless == "-1") << endless;
  // The playlist reads the header only: a packed song whose stream is cut
  // is listed with the length its header announces (playing it is refused,
  // as the playlist test shows), and nothing is unpacked to list it.
  auto damaged = MakeSong(1, 40, 50);
  damaged.resize(damaged.size() / 2);
  values = Parse(Song("damaged.qrt", damaged));
  EXPECT_EQ(values["duration_ms"], "800");
  // The magic with no voices, under another name: not a song, so no length
  // and no description.
  values = Parse(Song("notes.txt", {'C', 'Q', 'V', 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(values["duration_ms"] == "0" || values["duration_ms"] == "-1") << values["duration_ms"];
  EXPECT_EQ(values["description"], "");
}

TEST_F(VlcPlayer, RepeatsOptionLoopsTheSection) {
  // 0.6 s with the section from frame 20 (0.2 s) twice more.
  const auto song = MakeSong(8, 30, 50, 20);
  WavFile wav;
  const ProcessResult run = Play({Song("loop.qrt", song)}, {"--qrt-repeats=2"}, &wav);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(wav.samples.size() / 2, 30u * 960 + 2 * 10 * 960);
  ExpectSameSamples(wav.samples, RenderWithLibrary(song, {.repeat = 2}));
}

TEST_F(VlcPlayer, StartTimeContinuesFromTheTargetSample) {
  // 50 frames per second, 960 samples each. VLC demuxes a few blocks before
  // it applies the start; the stream then goes on as the library does from
  // that frame with the samples before the target dropped: to the sample,
  // also in a repeat of the loop section (from frame 30).
  struct Case {
    uint64_t start;  // sample frame of the stream
    int repeats;
    LibraryPlay expected;
  } cases[] = {
      {37 * 960 + 29, 0, {.repeat = 0, .seekFrame = 37, .drop = 29}},
      {(60 + 15) * 960 + 1, 2, {.repeat = 1, .seekFrame = 45, .drop = 1}},  // in the first repeat
  };
  const auto song = MakeSong(10, 60, 50, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // VLC takes the time in microseconds; the sample frame's start, rounded
    // down, which the plugin takes to that sample frame (a time between two
    // sample frames starts at the later one).
    const uint64_t us = c.start * 1000000 / 48000;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    WavFile wav;
    const ProcessResult run = Play({Song("seek.qrt", song)},
                                   {std::string("--start-time=") + seconds, "--qrt-repeats=" + std::to_string(c.repeats)}, &wav);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectSameSamples(wav.samples, RenderWithLibrary(song, c.expected));
  }
  // The library's seeks are exact: in the first pass that is a straight
  // play's samples from the target.
  const auto straight = RenderWithLibrary(song);
  const auto tail = RenderWithLibrary(song, cases[0].expected);
  ASSERT_LE(tail.size(), straight.size());
  ExpectSameSamples(tail, std::vector<int16_t>(straight.end() - static_cast<ptrdiff_t>(tail.size()), straight.end()));
  EXPECT_EQ(straight.size() - tail.size(), 2 * cases[0].start);
}

TEST_F(VlcPlayer, APositionSeekContinuesFromItsSample) {
  if (std::string(POSITION_PLAYER).empty()) GTEST_SKIP() << "libvlc-dev is missing: scripts/setup.sh test installs it";
  // 2 s of song with the section from frame 60 (of 100) once more: 2.8 s.
  // The slider's position is a fraction of the whole stream; it lands on
  // the sample frame at that fraction, here in the repeat.
  const auto song = MakeSong(20, 100, 50, 60);
  const uint64_t length = (100 + 40) * 960;
  const float position = 0.8123f;
  const auto target = static_cast<uint64_t>(static_cast<double>(position) * static_cast<double>(length));
  ASSERT_GT(target, 96000u);
  const uint64_t intoLoop = target - 96000;
  WavFile wav;
  const ProcessResult run = RunWithFileOutput(POSITION_PLAYER, {Song("slider.qrt", song), "0.8123", "--qrt-repeats=1"}, &wav);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectSameSamples(wav.samples, RenderWithLibrary(song, {.repeat = 0,
                                                          .seekFrame = static_cast<uint32_t>(60 + intoLoop / 960),
                                                          .drop = intoLoop % 960}));
}

TEST_F(VlcPlayer, RunTimeStopsAnExampleSongEarly) {
  // An example song of over a minute, 1 s of play (VLC measures it in the
  // stream's time): the first second's samples, and no more than VLC's own
  // stopping lets through.
  std::ifstream in(fs::path(PLAYQRT_SOURCE_DIR) / "examples" / "songs" / "ode_to_joy.qrt", std::ios::binary);
  const std::vector<uint8_t> song{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(song.empty());
  WavFile wav;
  const ProcessResult run = Play({Song("ode_to_joy.qrt", song)}, {"--run-time=1"}, &wav);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const auto expected = RenderWithLibrary(song);
  const size_t frames = wav.samples.size() / 2;
  // VLC stops at the first block (1024 sample frames) that starts after the
  // stop time: 48128 sample frames on this machine.
  EXPECT_GE(frames, 48000u);
  EXPECT_LE(frames, 48000u + 2 * 1024);
  ASSERT_LE(wav.samples.size(), expected.size());
  ExpectSameSamples(wav.samples, std::vector<int16_t>(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(wav.samples.size())));
}

TEST_F(VlcPlayer, DamagedSongsAreReportedAndTheNextOnePlays) {
  const auto first = MakeSong(14, 25, 50);
  const auto second = MakeSong(16, 20, 50);
  // Damaged three ways, each named as a song: the header cut short, a
  // header of no voices (the voice count is the flags byte's low four
  // bits), a packed song whose stream is cut (the header is sound,
  // unpacking fails).
  auto cut = first;
  cut.resize(10);
  auto noVoices = first;
  noVoices[3] &= 0xF0;
  auto packed = MakeSong(1, 40, 50);
  packed.resize(packed.size() / 2);
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    int status;
  } damaged[] = {{"cut.qrt", cut, QRT_BAD_SONG_DATA},
                 {"voices.qrt", noVoices, QRT_BAD_VOICE_COUNT},
                 {"packed.qrt", packed, QRT_UNPACK_FAILED}};
  std::vector<std::string> items{Song("a.qrt", first)};
  for (const auto& d : damaged) items.push_back(Song(d.name, d.bytes));
  items.push_back(Song("b.qrt", second));
  // The file audio output starts its file afresh for every item, so the
  // WAV holds the last one's samples; that the first one was opened and
  // played shows in VLC's log.
  WavFile wav;
  const ProcessResult run = Play(items, {}, &wav);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const auto& d : damaged) {
    EXPECT_NE(run.output.find("qrt demux error: cannot play " + dir_.File(d.name) + ": " + qrt_status_text(d.status)),
              std::string::npos)
        << d.name << "\n" << run.output;
  }
  EXPECT_NE(run.output.find("qrt demux debug: song of 3 voices, 25 frames"), std::string::npos) << run.output;
  ExpectSameSamples(wav.samples, RenderWithLibrary(second));
}

TEST_F(VlcPlayer, SongsAboveTheSizeOptionAreRefusedBeforeTheyTakeMemory) {
  // --qrt-max-size=1000: a 196-byte song plays; a 1816-byte one is refused
  // for its file, a packed one of few bytes for the 3600 bytes its frames
  // unpack to, which its header announces.
  const auto small = MakeSong(2, 10, 50);
  const auto big = MakeSong(4, 100, 50);
  ASSERT_EQ(small.size(), 196u);
  ASSERT_EQ(big.size(), 1816u);
  sw::SongFile quiet;
  quiet.packed = true;
  quiet.voiceCount = 3;
  quiet.frames.resize(200);
  const auto packed = sw::WriteSong(quiet);
  ASSERT_LT(packed.size(), 1000u);
  WavFile wav;
  const ProcessResult run =
      Play({Song("big.qrt", big), Song("packed.qrt", packed), Song("small.qrt", small)}, {"--qrt-max-size=1000"}, &wav);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("cannot play " + dir_.File("big.qrt") +
                            ": song file too large: more than 1000 bytes (the qrt-max-size option)"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("cannot play " + dir_.File("packed.qrt") +
                            ": song too large: its frames unpack to 3600 bytes, more than 1000 (the qrt-max-size option)"),
            std::string::npos)
      << run.output;
  ExpectSameSamples(wav.samples, RenderWithLibrary(small));
}

TEST_F(VlcPlayer, AFileThatOnlyStartsLikeASongIsLeftToOtherDemuxers) {
  // The magic, then a header of no song (no voices) in a file named as
  // something else: refused without an error, and VLC goes on.
  std::vector<uint8_t> text = {'T', 'Q', 'V', 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z'};
  const auto song = MakeSong(18, 10, 50);
  WavFile wav;
  const ProcessResult run = Play({Song("notes.txt", text), Song("s.qrt", song)}, {}, &wav);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("qrt demux error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("qrt demux debug: starts like a song but is none"), std::string::npos) << run.output;
  ExpectSameSamples(wav.samples, RenderWithLibrary(song));
}

TEST_F(VlcPlayer, TheInstalledPluginPlaysWithTheInstalledLibrary) {
  // Another prefix: lib/vlc/plugins/demux, with VLC_PLUGIN_PATH named in
  // the install's message.
  const fs::path prefix = dir_.Path() / "prefix";
  ProcessResult install =
      RunProcess(CMAKE_COMMAND_PATH, {"--install", PLAYQRT_BINARY_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.exitCode, 0) << install.output;
  const fs::path plugins = (prefix / VLC_OTHER_PLUGIN_DIR).parent_path();
  ASSERT_TRUE(fs::exists(prefix / VLC_OTHER_PLUGIN_DIR / "libqrt_plugin.so")) << install.output;
  EXPECT_NE(install.output.find("VLC_PLUGIN_PATH=" + plugins.string()), std::string::npos) << install.output;

  // VLC loads it from there, and the plugin the installed library (the
  // dynamic linker's trace names the library it initialises).
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(prefix, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  const auto song = MakeSong(22, 20, 50);
  const std::string file = Song("installed.qrt", song);
  const std::string out = dir_.File("out.wav");
  ProcessOptions run = RunOptions();
  run.environment["VLC_PLUGIN_PATH"] = plugins.string();
  run.environment["LD_DEBUG"] = "libs";
  const ProcessResult played =
      RunProcess(CVLC, {"-I", "dummy", "--no-dbus", "--aout=afile", "--audiofile-format=s16", "--audiofile-channels=2",
                        "--audiofile-wav", "--audiofile-file=" + out, "--play-and-exit", file},
                 run);
  EXPECT_EQ(played.exitCode, 0) << played.output;
  const std::string init = "calling init: ";
  std::vector<fs::path> loaded;
  std::istringstream lines(played.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(init);
    if (at != std::string::npos && line.find("libplayqrt.so") != std::string::npos) {
      loaded.push_back(fs::weakly_canonical(line.substr(at + init.size())));
    }
  }
  EXPECT_EQ(loaded, std::vector<fs::path>{fs::canonical(prefix / LIBDIR_OTHER / "libplayqrt.so.0")}) << played.output;
  ExpectSameSamples(ReadWav(dir_.Read("out.wav")).samples, RenderWithLibrary(song));

  // The prefix /usr: VLC's own plugin folder (pkg-config's pluginsdir,
  // lib/<multiarch>/vlc/plugins), where no variable is needed.
  const fs::path staging = dir_.Path() / "staging";
  ProcessOptions destdir;
  destdir.environment = {{"DESTDIR", staging.string()}};
  install = RunProcess(CMAKE_COMMAND_PATH, {"--install", PLAYQRT_BINARY_DIR, "--prefix", "/usr"}, destdir);
  ASSERT_EQ(install.exitCode, 0) << install.output;
  EXPECT_TRUE(fs::exists(staging / "usr" / VLC_USR_PLUGIN_DIR / "libqrt_plugin.so")) << install.output;
  EXPECT_EQ(install.output.find("VLC_PLUGIN_PATH"), std::string::npos) << install.output;
}

}  // namespace
}  // namespace playqrt::testing
