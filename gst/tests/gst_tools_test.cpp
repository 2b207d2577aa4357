// The plugin as GStreamer's own programs use it: gst-inspect-1.0 lists it,
// gst-launch-1.0 pipelines through decodebin give the library's samples,
// gst-discoverer-1.0 reports durations and tags, seeks continue with the
// library's samples from the frame that holds the target, and damaged songs
// end with the library's reason on the bus. The expected samples come from
// the library itself, called here directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gst/tests/gst_run.h"
#include "gst/tests/wav_data.h"
#include "playqrt/playqrt.h"
#include "playqrt/version.h"
#include "song/tests/stream_builder.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace playqrt::testing {
namespace {

namespace fs = std::filesystem;
const fs::path SongDir = fs::path(PLAYQRT_SOURCE_DIR) / "examples" / "songs";
constexpr uint64_t NsPerSecond = 1000000000;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<fs::path> ExampleSongs() {
  std::vector<fs::path> songs;
  for (const auto& entry : fs::directory_iterator(SongDir)) {
    if (entry.path().extension() == ".qrt") songs.push_back(entry.path());
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

// The song's facts at a rate; the info text pointer is cleared, since it
// lives only as long as the handle (InfoText copies the text).
qrt_info SongInfo(const std::vector<uint8_t>& song, unsigned rate) {
  int status = QRT_OK;
  qrt_song* handle = qrt_open(song.data(), song.size(), rate, &status);
  EXPECT_NE(handle, nullptr) << qrt_status_text(status);
  qrt_info info{};
  qrt_get_info(handle, &info);
  qrt_close(handle);
  info.info_text = nullptr;
  return info;
}

std::string InfoText(const std::vector<uint8_t>& song) {
  qrt_song* handle = qrt_open(song.data(), song.size(), 0, nullptr);
  qrt_info info{};
  qrt_get_info(handle, &info);
  std::string text(reinterpret_cast<const char*>(info.info_text), info.info_length);
  qrt_close(handle);
  return text;
}

struct LibraryPlay {
  unsigned rate = 48000;
  int repeat = 0;
  unsigned mute = 0;
  uint32_t seekFrame = 0;       // 0: no seek
  uint64_t drop = 0;            // sample frames dropped after the seek
  uint64_t limit = UINT64_MAX;  // sample frames rendered at most
};

// The library's samples: the song opened afresh, told the repeat count and
// mutes, put at a frame, rendered to its end.
std::vector<int16_t> RenderWithLibrary(const std::vector<uint8_t>& song, const LibraryPlay& play) {
  int status = QRT_OK;
  qrt_song* handle = qrt_open(song.data(), song.size(), play.rate, &status);
  EXPECT_NE(handle, nullptr) << qrt_status_text(status);
  if (handle == nullptr) return {};
  EXPECT_EQ(qrt_set_mute(handle, play.mute), QRT_OK);
  EXPECT_EQ(qrt_set_repeat(handle, play.repeat), QRT_OK);
  if (play.seekFrame != 0) {
    EXPECT_EQ(qrt_seek(handle, play.seekFrame), QRT_OK);
  }
  std::vector<int16_t> samples;
  std::vector<int16_t> block(2 * 4096);
  uint64_t rendered = 0;
  while (rendered < play.limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(4096, play.limit - rendered));
    const size_t got = qrt_render(handle, block.data(), want);
    if (got == 0) break;
    samples.insert(samples.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(2 * got));
    rendered += got;
  }
  qrt_close(handle);
  const size_t drop = static_cast<size_t>(std::min<uint64_t>(2 * play.drop, samples.size()));
  samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(drop));
  return samples;
}

// Equal, or the first difference and the lengths in sample frames.
void ExpectSameSamples(const std::vector<int16_t>& actual, const std::vector<int16_t>& expected) {
  EXPECT_EQ(actual.size() / 2, expected.size() / 2) << "sample frames";
  const size_t common = std::min(actual.size(), expected.size());
  const auto diff = std::mismatch(actual.begin(), actual.begin() + static_cast<ptrdiff_t>(common), expected.begin());
  if (diff.first != actual.begin() + static_cast<ptrdiff_t>(common)) {
    const auto at = static_cast<size_t>(diff.first - actual.begin());
    ADD_FAILURE() << "first difference at sample frame " << at / 2 << (at % 2 == 0 ? " left" : " right") << ": "
                  << *diff.first << " instead of " << *diff.second;
  }
}

std::vector<int16_t> ReadRaw(const fs::path& path) {
  const auto bytes = ReadBytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return samples;
}

// The probe is built like the tests, with the sanitizers' runtime linked
// in when they are on, so nothing is preloaded into it.
GstRun RunProbe(const std::vector<std::string>& args) { return RunGst(SEEK_PROBE, args, {{"LD_PRELOAD", ""}}); }

// Time of a sample frame, as GStreamer rounds it: down to the nanosecond.
uint64_t SampleNs(uint64_t sample, unsigned rate) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(sample) * NsPerSecond / rate);
}

std::vector<std::string> Launch(const std::string& pipeline) {
  std::vector<std::string> args{"-q"};
  std::istringstream words(pipeline);
  for (std::string word; words >> word;) args.push_back(word);
  return args;
}

// GStreamer builds its registry on its first run by loading every plugin of
// the system into the program. Under the preloaded ASan runtime, LeakSanitizer
// then reports a block that GLib allocates in its own start-up code, on that
// run only. So the registry is built once before the tests without leak
// detection; the tests load the plugin through it with leak detection on.
class GstRegistryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const GstRun run = RunGst(GST_INSPECT, {"qrtdec"}, {{"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
};
[[maybe_unused]] ::testing::Environment* const Registry =
    ::testing::AddGlobalTestEnvironment(new GstRegistryEnvironment);

TEST(GstInspect, ListsTheDecoderAndTheTypeFinder) {
  const GstRun element = RunGst(GST_INSPECT, {"qrtdec"});
  ASSERT_EQ(element.exitCode, 0) << element.output;
  for (const char* expected : {"Codec/Decoder/Audio", "audio/x-qrt", "audio/x-raw", "S16LE", "interleaved",
                               "[ 8000, 65535 ]", "repeat", "mute"}) {
    EXPECT_NE(element.output.find(expected), std::string::npos) << expected << "\n" << element.output;
  }
  const GstRun plugin = RunGst(GST_INSPECT, {"qrt"});
  ASSERT_EQ(plugin.exitCode, 0) << plugin.output;
  EXPECT_NE(plugin.output.find("qrtdec"), std::string::npos) << plugin.output;
  EXPECT_NE(plugin.output.find("audio/x-qrt: qrt"), std::string::npos) << plugin.output;
  EXPECT_TRUE(std::regex_search(plugin.output, std::regex("License +BSD\n"))) << plugin.output;
  EXPECT_TRUE(std::regex_search(plugin.output, std::regex(std::string("Version +") + QRT_VERSION_STRING + "\n")))
      << plugin.output;
}

struct RateCase {
  std::string caps;
  unsigned rate;
};

TEST(DecodebinPipeline, EveryExampleSongGivesTheLibrarysSamples) {
  const std::vector<RateCase> rates = {{"audio/x-raw,format=S16LE", 48000},
                                       {"audio/x-raw,format=S16LE,rate=44100", 44100}};
  TempDir dir;
  const auto songs = ExampleSongs();
  ASSERT_FALSE(songs.empty());
  for (const auto& song : songs) {
    const auto bytes = ReadBytes(song);
    for (const auto& rate : rates) {
      SCOPED_TRACE(song.filename().string() + " " + rate.caps);
      const std::string out = dir.File("out.wav");
      const GstRun run =
          RunGst(GST_LAUNCH, Launch("filesrc location=" + song.string() + " ! decodebin ! audioconvert ! " + rate.caps +
                                    " ! wavenc ! filesink location=" + out));
      ASSERT_EQ(run.exitCode, 0) << run.output;
      const auto wav = ReadWav(ReadBytes(out));
      ASSERT_TRUE(wav.has_value());
      EXPECT_EQ(wav->formatTag, 1u);
      EXPECT_EQ(wav->channels, 2u);
      EXPECT_EQ(wav->bitsPerSample, 16u);
      EXPECT_EQ(wav->sampleRate, rate.rate);
      ExpectSameSamples(wav->samples, RenderWithLibrary(bytes, {.rate = rate.rate}));
    }
  }
}

struct PropertyCase {
  std::string name;
  std::string song;
  std::string properties;
  LibraryPlay play;
};

TEST(QrtdecProperties, RepeatAndMuteGiveTheLibrarysSamples) {
  const std::vector<PropertyCase> cases = {
      {"a repeat of the loop section", "ode_to_joy.qrt", "repeat=1", {.repeat = 1}},
      {"two repeats of a song that loops to its start", "greensleeves.qrt", "repeat=2", {.repeat = 2}},
      {"voices 1 and 3 muted", "drunken_sailor.qrt", "mute=5", {.mute = 5}},
      {"every voice muted", "canon_in_d.qrt", "mute=255", {.mute = 255}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File("out.wav");
    const GstRun run = RunGst(GST_LAUNCH, Launch("filesrc location=" + (SongDir / c.song).string() + " ! qrtdec " +
                                                 c.properties + " ! wavenc ! filesink location=" + out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto wav = ReadWav(ReadBytes(out));
    ASSERT_TRUE(wav.has_value());
    ExpectSameSamples(wav->samples, RenderWithLibrary(ReadBytes(SongDir / c.song), c.play));
  }
}

TEST(QrtdecProperties, EndlessRepeatPlaysOnPastTheSongsLength) {
  // identity ends the stream after a number of buffers, well past one pass.
  TempDir dir;
  const fs::path song = SongDir / "ode_to_joy.qrt";
  const std::string out = dir.File("out.wav");
  const GstRun run = RunGst(GST_LAUNCH, Launch("filesrc location=" + song.string() +
                                               " ! qrtdec repeat=-1 ! identity eos-after=2000 ! wavenc ! "
                                               "filesink location=" +
                                               out));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto wav = ReadWav(ReadBytes(out));
  ASSERT_TRUE(wav.has_value());
  const auto bytes = ReadBytes(song);
  const uint64_t frames = wav->samples.size() / 2;
  const qrt_info info = SongInfo(bytes, 48000);
  EXPECT_GT(frames, 2 * info.length);
  ExpectSameSamples(wav->samples, RenderWithLibrary(bytes, {.repeat = -1, .limit = frames}));
}

std::optional<uint64_t> DurationNs(const std::string& discovererOutput) {
  std::smatch m;
  if (!std::regex_search(discovererOutput, m, std::regex(R"(Duration: (\d+):(\d\d):(\d\d)\.(\d{9}))"))) {
    return std::nullopt;
  }
  return ((std::stoull(m[1]) * 60 + std::stoull(m[2])) * 60 + std::stoull(m[3])) * NsPerSecond + std::stoull(m[4]);
}

TEST(Discoverer, ReportsEachSongsDurationAndTags) {
  for (const auto& song : ExampleSongs()) {
    SCOPED_TRACE(song.filename().string());
    const auto bytes = ReadBytes(song);
    const qrt_info info = SongInfo(bytes, 48000);
    const GstRun run = RunGst(GST_DISCOVERER, {"-v", song.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto duration = DurationNs(run.output);
    ASSERT_TRUE(duration.has_value()) << run.output;
    EXPECT_EQ(*duration, SampleNs(info.length, 48000)) << run.output;
    const std::string format = info.cqv ? "container format: CQV song" : "container format: TQV song";
    EXPECT_NE(run.output.find(format), std::string::npos) << run.output;
    // The example songs' info texts are plain ASCII.
    EXPECT_NE(run.output.find("comment: " + InfoText(bytes) + "\n"), std::string::npos) << run.output;
  }
}

TEST(Discoverer, TheInfoTextArrivesInUtf8) {
  // Greensleeves with its info text starting in the code page's upper half
  // and control range: e with acute, a light shade, a smiley.
  auto bytes = ReadBytes(SongDir / "greensleeves.qrt");
  const std::vector<uint8_t> cp437 = {0x82, 0xB0, 0x01, 'G', 'r'};
  std::copy(cp437.begin(), cp437.end(), bytes.begin() + 16);
  TempDir dir;
  WriteBytes(dir.File("cp437.qrt"), bytes);
  const GstRun run = RunGst(GST_DISCOVERER, {"-v", dir.File("cp437.qrt")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("comment: \xC3\xA9\xE2\x96\x91\xE2\x98\xBAGr"), std::string::npos) << run.output;
}

// Sample frames of each repeat of the loop section.
uint64_t LoopLength(const qrt_info& info) {
  const uint64_t loopFrame = info.loop_frame < info.frame_count ? info.loop_frame : 0;
  return (info.frame_count - loopFrame) * (info.sample_rate / info.frame_rate);
}

// The sample frame that holds the time.
uint64_t SampleAt(uint64_t ns, unsigned rate) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * rate / NsPerSecond);
}

// How the library plays a stream of `repeat` loop passes (-1: endless) from
// its sample frame `target` on: put at the frame that holds it, in the pass
// it falls in, with the samples of that frame before it dropped. Worked out
// from the timeline the header describes.
LibraryPlay PlayFrom(const qrt_info& info, int repeat, uint64_t target) {
  const uint64_t perFrame = info.sample_rate / info.frame_rate;
  const uint64_t loopFrame = info.loop_frame < info.frame_count ? info.loop_frame : 0;
  uint64_t pass = 0, intoPass = target, firstFrame = 0;
  if (target >= info.length) {
    pass = 1 + (target - info.length) / LoopLength(info);
    intoPass = (target - info.length) % LoopLength(info);
    firstFrame = loopFrame;
  }
  return {.rate = info.sample_rate,
          .repeat = repeat < 0 ? -1 : repeat - static_cast<int>(pass),
          .seekFrame = static_cast<uint32_t>(firstFrame + intoPass / perFrame),
          .drop = intoPass % perFrame};
}

struct SeekCase {
  std::string name;
  std::string song;
  std::string decoder;
  unsigned rate;
  uint64_t seekNs;
  int afterBuffers;  // 0: seek in PAUSED
  int repeat;
};

struct ProbeOutput {
  std::optional<uint64_t> duration, position, durationAfter, segment, segmentDone;
  std::vector<std::vector<uint64_t>> buffers;  // pts, duration, bytes
  bool eos = false;
};

ProbeOutput ParseProbe(const std::string& output) {
  ProbeOutput p;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    uint64_t a = 0, b = 0, c = 0;
    if (word == "duration" && words >> a) p.duration = a;
    if (word == "position" && words >> a) p.position = a;
    if (word == "duration-after" && words >> a) p.durationAfter = a;
    if (word == "segment-done" && words >> a) p.segmentDone = a;
    if (word == "segment" && words >> a) p.segment = a;
    if (word == "buffer" && words >> a >> b >> c) p.buffers.push_back({a, b, c});
    if (word == "eos") p.eos = true;
  }
  return p;
}

TEST(Seeking, GivesTheSamplesOfAStraightPlayFromTheTarget) {
  // In the song's first pass, exactly a straight play's samples from the
  // target on; in a repeat of the loop section, the library's samples of the
  // song first reaching the frame that holds the target (docs/gstreamer.md).
  const std::vector<SeekCase> cases = {
      {"to 10 s before playing", "greensleeves.qrt", "decodebin", 48000, 10 * NsPerSecond, 0, 0},
      {"to 10 s at 44100 Hz, 60 frames per second", "canon_in_d.qrt", "decodebin", 44100, 10 * NsPerSecond, 0, 0},
      {"into a frame, while playing", "drunken_sailor.qrt", "decodebin", 48000, 10012300000, 5, 0},
      {"back to 2.5 s after 17 s of playing", "canon_in_d.qrt", "qrtdec", 48000, 2500000000, 200, 0},
      {"into the loop section of the first pass, packed", "ode_to_joy.qrt", "qrtdec repeat=2", 48000, 50012300000, 0,
       2},
      {"into the second repeat of the loop section", "ode_to_joy.qrt", "qrtdec repeat=2", 48000, 140012300000, 0, 2},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path song = SongDir / c.song;
    const auto bytes = ReadBytes(song);
    const qrt_info info = SongInfo(bytes, c.rate);

    const uint64_t total = info.length + static_cast<uint64_t>(c.repeat) * LoopLength(info);
    const uint64_t target = SampleAt(c.seekNs, c.rate);
    ASSERT_LT(target, total);
    const auto expected = target < info.length
                              ? RenderWithLibrary(bytes, {.rate = c.rate, .repeat = c.repeat, .drop = target})
                              : RenderWithLibrary(bytes, PlayFrom(info, c.repeat, target));
    ASSERT_EQ(expected.size() / 2, total - target) << "the library's own timeline";

    const std::string raw = dir.File("after-seek.raw");
    const GstRun run = RunProbe({song.string(), c.decoder, std::to_string(c.rate), raw, "--seek",
                                 std::to_string(c.seekNs), "--after", std::to_string(c.afterBuffers)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProbeOutput probe = ParseProbe(run.output);
    EXPECT_TRUE(probe.eos);
    ASSERT_TRUE(probe.duration.has_value()) << run.output;
    EXPECT_EQ(*probe.duration, SampleNs(total, c.rate));
    if (c.afterBuffers == 0) {
      ASSERT_TRUE(probe.position.has_value()) << run.output;
      EXPECT_EQ(*probe.position, c.seekNs);
    }
    ASSERT_TRUE(probe.segment.has_value()) << run.output;
    EXPECT_EQ(*probe.segment, c.seekNs);

    // Buffers follow one another without gaps, each timestamp the time of
    // its first sample frame. The target's sample frame begins up to one
    // sample before the target, and audioconvert clips the first timestamp
    // to the segment's start.
    ASSERT_FALSE(probe.buffers.empty());
    uint64_t sample = target;
    for (const auto& b : probe.buffers) {
      const uint64_t start = b[0];
      if (sample == target) {
        EXPECT_TRUE(start == SampleNs(target, c.rate) || start == c.seekNs) << start;
      } else {
        ASSERT_EQ(start, SampleNs(sample, c.rate)) << "buffer at sample frame " << sample;
      }
      const uint64_t frames = b[2] / 4;
      ASSERT_EQ(start + b[1], SampleNs(sample + frames, c.rate)) << "buffer at sample frame " << sample;
      sample += frames;
    }
    EXPECT_EQ(sample, total);

    ExpectSameSamples(ReadRaw(raw), expected);
  }
}

TEST(Seeking, TheSongIsOpenedOncePerOutputRateNotPerSeek) {
  // The element says in its log when it opens the song; a packed song is
  // unpacked there. Played, sought back while playing, and played again.
  const fs::path song = SongDir / "ode_to_joy.qrt";
  TempDir dir;
  const GstRun run = RunGst(SEEK_PROBE,
                            {song.string(), "qrtdec", "48000", dir.File("out.raw"), "--seek", "2000000000", "--after",
                             "100", "--buffers", "100"},
                            {{"LD_PRELOAD", ""}, {"GST_DEBUG", "qrtdec:4"}, {"GST_DEBUG_NO_COLOR", "1"}});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const ProbeOutput probe = ParseProbe(run.output);
  EXPECT_EQ(probe.buffers.size(), 100u) << run.output;
  std::smatch m;
  std::string rest = run.output;
  int opened = 0;
  while (std::regex_search(rest, m, std::regex("opening the song at 48000 Hz"))) {
    ++opened;
    rest = m.suffix();
  }
  EXPECT_EQ(opened, 1) << run.output;
}

TEST(Seeking, ARepeatCountSetJustBeforeTheSeekCounts) {
  // Endless repeats asked for after the end of the song, or while it plays,
  // and then at once a seek past the song's length: the seek lands where it
  // was asked to, in the first repeat, not at the old end.
  struct Case {
    std::string name;
    std::string after;
  };
  const std::vector<Case> cases = {{"after the end of the stream", "end"}, {"while playing", "5"}};
  const fs::path song = SongDir / "ode_to_joy.qrt";  // 68.58 s, loops from its frame 190
  const auto bytes = ReadBytes(song);
  const qrt_info info = SongInfo(bytes, 48000);
  constexpr uint64_t SeekNs = 100 * NsPerSecond;
  constexpr int Buffers = 30;
  const uint64_t target = SampleAt(SeekNs, 48000);
  ASSERT_GT(target, info.length) << "the fixture's seek is not past the song's length";
  LibraryPlay play = PlayFrom(info, -1, target);
  play.limit = play.drop + Buffers * 4096;
  const auto expected = RenderWithLibrary(bytes, play);
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = dir.File("after-seek.raw");
    const GstRun run = RunProbe({song.string(), "qrtdec", "48000", raw, "--after", c.after, "--set-repeat", "-1",
                                 "--seek", std::to_string(SeekNs), "--buffers", std::to_string(Buffers)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProbeOutput probe = ParseProbe(run.output);
    ASSERT_TRUE(probe.segment.has_value()) << run.output;
    EXPECT_EQ(*probe.segment, SeekNs);
    ASSERT_EQ(probe.buffers.size(), static_cast<size_t>(Buffers)) << run.output;
    EXPECT_EQ(probe.buffers.front()[0], SeekNs);
    ExpectSameSamples(ReadRaw(raw), expected);
  }
}

TEST(Seeking, ASegmentSeekEndsAtItsStopWithSegmentDone) {
  // From 10 s to 12.5 s of a song at 50 frames per second: frames 500 to
  // 625, sample frames 480000 to 600000 at 48000 Hz.
  const fs::path song = SongDir / "greensleeves.qrt";
  TempDir dir;
  const std::string raw = dir.File("segment.raw");
  const GstRun run =
      RunProbe({song.string(), "decodebin", "48000", raw, "--seek", "10000000000", "--stop", "12500000000"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const ProbeOutput probe = ParseProbe(run.output);
  ASSERT_TRUE(probe.segmentDone.has_value()) << run.output;
  EXPECT_EQ(*probe.segmentDone, 12500000000u);
  EXPECT_FALSE(probe.eos);
  ExpectSameSamples(ReadRaw(raw), RenderWithLibrary(ReadBytes(song), {.seekFrame = 500, .limit = 600000 - 500 * 960}));
}

TEST(QrtdecProperties, ARepeatCountSetWhilePlayingCountsForTheWholeStream) {
  // Set a few buffers into the first pass, long before its end: the stream
  // is then the song with two repeats, as if they had been asked for at the
  // start, and the duration says so.
  const fs::path song = SongDir / "ode_to_joy.qrt";
  const auto bytes = ReadBytes(song);
  const qrt_info info = SongInfo(bytes, 48000);
  const uint64_t loopLength = (info.frame_count - info.loop_frame) * (48000 / info.frame_rate);
  TempDir dir;
  const std::string raw = dir.File("all.raw");
  const GstRun run = RunProbe({song.string(), "qrtdec", "48000", raw, "--after", "5", "--set-repeat", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const ProbeOutput probe = ParseProbe(run.output);
  EXPECT_TRUE(probe.eos);
  ASSERT_TRUE(probe.duration.has_value()) << run.output;
  EXPECT_EQ(*probe.duration, SampleNs(info.length, 48000));
  ASSERT_TRUE(probe.durationAfter.has_value()) << run.output;
  EXPECT_EQ(*probe.durationAfter, SampleNs(info.length + 2 * loopLength, 48000));
  ExpectSameSamples(ReadRaw(raw), RenderWithLibrary(bytes, {.repeat = 2}));
}

TEST(Exit, AnApplicationThatLeavesWhileQrtdecPlaysEndsWithItsOwnCode) {
  // The process's static objects are destroyed while the element's streaming
  // thread renders; one run in ten crashed when they included the library's
  // shared tables. The application does not stop its pipeline, so what it
  // leaves behind is no leak of the element's.
  const fs::path song = SongDir / "canon_in_d.qrt";
  for (const std::string how : {"return", "exit"}) {
    SCOPED_TRACE(how);
    int failures = 0;
    std::string firstFailure;
    for (int i = 0; i < 60; ++i) {
      const GstRun run =
          RunGst(EXIT_PROBE, {song.string(), how}, {{"LD_PRELOAD", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}});
      if (run.exitCode == 0 && run.output.find("left while playing") != std::string::npos) continue;
      if (failures++ == 0) firstFailure = "exit code " + std::to_string(run.exitCode) + "\n" + run.output;
    }
    EXPECT_EQ(failures, 0) << firstFailure;
  }
}

TEST(FrameRate, ASongFasterThanTheOutputRateSaysSo) {
  // Greensleeves at 48000 frames per second: it plays at 48000 Hz, and where
  // downstream takes only 44100 Hz the error is the library's own text.
  auto bytes = ReadBytes(SongDir / "greensleeves.qrt");
  bytes[4] = 48000 & 0xFF;
  bytes[5] = 48000 >> 8;
  TempDir dir;
  WriteBytes(dir.File("fast.qrt"), bytes);
  const std::string raw = dir.File("out.raw");
  const GstRun plays = RunProbe({dir.File("fast.qrt"), "qrtdec", "48000", raw});
  ASSERT_EQ(plays.exitCode, 0) << plays.output;
  ExpectSameSamples(ReadRaw(raw), RenderWithLibrary(bytes, {}));

  const GstRun refused = RunProbe({dir.File("fast.qrt"), "qrtdec", "44100", raw});
  ASSERT_TRUE(refused.finished) << refused.output;
  EXPECT_NE(refused.exitCode, 0) << refused.output;
  EXPECT_NE(refused.output.find(std::string("error ") + qrt_status_text(QRT_FRAME_RATE_TOO_HIGH)), std::string::npos)
      << refused.output;
}

struct DamagedCase {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string decoder;
  int status;  // the library's verdict; QRT_OK: not recognised as a song at all
};

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(DamagedSongs, EndWithTheLibrarysReasonAndAnError) {
  const auto tqv = ReadBytes(SongDir / "greensleeves.qrt");   // 16-byte header, 95 bytes of info text
  const auto packed = ReadBytes(SongDir / "ode_to_joy.qrt");  // packed, 272 bytes of info text
  const std::vector<DamagedCase> cases = {
      {"cut inside the header", Cut(tqv, 10), "decodebin", QRT_BAD_SONG_DATA},
      {"only the magic and flags", Cut(tqv, 4), "decodebin", QRT_BAD_SONG_DATA},
      {"info text longer than the file", Patched(tqv, 10, {0xFF, 0xFF}), "decodebin", QRT_BAD_SONG_DATA},
      {"no whole frame", Cut(tqv, 16 + 95 + 5), "decodebin", QRT_BAD_SONG_DATA},
      {"frame rate 0", Patched(tqv, 4, {0, 0}), "decodebin", QRT_BAD_SONG_DATA},
      {"packed data cut short", Cut(packed, 16 + 272 + 200), "decodebin", QRT_UNPACK_FAILED},
      {"packed without an unpacked size", Patched(packed, 12, {0, 0, 0, 0}), "decodebin", QRT_NO_UNPACKED_SIZE},
      {"voice count 0, straight into qrtdec", Patched(tqv, 3, {0x10}), "qrtdec", QRT_BAD_VOICE_COUNT},
      {"not a song, straight into qrtdec", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "qrtdec", QRT_NOT_A_SONG_FILE},
      {"an empty file, straight into qrtdec", {}, "qrtdec", QRT_NOT_A_SONG_FILE},
      {"voice count 9: the type finder passes it by", Patched(tqv, 3, {0x19}), "decodebin", QRT_OK},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File("damaged.qrt");
    WriteBytes(file, c.bytes);
    if (c.status != QRT_OK) {
      int status = QRT_OK;
      qrt_song* song =
          qrt_open(c.bytes.empty() ? "" : static_cast<const void*>(c.bytes.data()), c.bytes.size(), 0, &status);
      qrt_close(song);
      ASSERT_EQ(status, c.status) << "the fixture is not damaged the way the case says";
    }
    // Through the probe, a GStreamer program that waits for the error:
    // gst-launch-1.0 1.22 itself hangs now and then on an element that fails
    // while the pipeline prerolls (docs/gstreamer.md).
    const GstRun run = RunProbe({file, c.decoder, "48000", dir.File("none.raw")});
    ASSERT_TRUE(run.finished) << "still running at the deadline:\n" << run.output;
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("error "), std::string::npos) << run.output;
    const std::string reason = c.status == QRT_OK ? "Could not determine type of stream" : qrt_status_text(c.status);
    EXPECT_NE(run.output.find(reason), std::string::npos) << reason << "\n" << run.output;
  }
}

// The dynamic linker's trace shows which library the plugin was linked with
// at load time: the installed one under the prefix, not the build's.
bool LinkedTheInstalledLibrary(const std::string& inspectOutput, const fs::path& prefix) {
  std::smatch m;
  if (!std::regex_search(inspectOutput, m, std::regex("calling init: (\\S+/libplayqrt\\.so\\S*)"))) return false;
  const std::string library = fs::weakly_canonical(m[1].str()).string();
  return library.rfind(fs::weakly_canonical(prefix).string() + "/lib/", 0) == 0;
}

TEST(FileSize, AFileAboveMaxSizeIsRefusedAndOneAtItPlays) {
  const fs::path song = SongDir / "greensleeves.qrt";
  const auto bytes = ReadBytes(song);
  TempDir dir;
  for (const size_t cap : {bytes.size() - 1, bytes.size()}) {
    SCOPED_TRACE("max-size=" + std::to_string(cap));
    const std::string raw = dir.File("out.raw");
    const GstRun run = RunProbe({song.string(), "qrtdec max-size=" + std::to_string(cap), "48000", raw});
    ASSERT_TRUE(run.finished) << run.output;
    if (cap < bytes.size()) {
      EXPECT_NE(run.exitCode, 0) << run.output;
      EXPECT_NE(run.output.find("error song file too large: more than " + std::to_string(cap) + " bytes"),
                std::string::npos)
          << run.output;
    } else {
      ASSERT_EQ(run.exitCode, 0) << run.output;
      ExpectSameSamples(ReadRaw(raw), RenderWithLibrary(bytes, {}));
    }
  }
}

TEST(FileSize, TheMemoryHeldFollowsTheBytesHoweverSmallTheBuffers) {
  // 200 KB read one byte per buffer, against the same file read in
  // filesrc's own blocks. Held as buffers, every byte would cost a buffer's
  // bookkeeping (over 100 MB here); held in one block, the peaks are alike.
  // The bytes are no song: what counts is the memory taken before the end.
  std::vector<uint8_t> file(200000, 0);
  std::copy_n("TQV\x11", 4, file.begin());
  TempDir dir;
  WriteBytes(dir.File("bytes.qrt"), file);
  auto peakKb = [&](const std::string& blocksize) {
    std::vector<std::string> args = {dir.File("bytes.qrt"), "qrtdec", "48000", dir.File("none.raw")};
    if (!blocksize.empty()) args.insert(args.end(), {"--blocksize", blocksize});
    const ProcessResult run = RunProcess(
        SEEK_PROBE, args, {.environment = GstEnvironment({{"LD_PRELOAD", ""}}), .timeout = std::chrono::seconds(120)});
    EXPECT_NE(run.output.find("error "), std::string::npos) << run.output;
    return run.maxResidentKb;
  };
  const long inBlocks = peakKb("");
  const long byteByByte = peakKb("1");
  EXPECT_LT(byteByByte, inBlocks + 16 * 1024)
      << "one byte per buffer: " << byteByByte << " KB, in blocks: " << inBlocks << " KB";
}

TEST(FileSize, ASmallSongThatAnnouncesAGigabyteCostsAScannerNothing) {
  // 28 bytes: a packed song of one voice whose stream really writes the
  // gigabyte its header announces (one literal, then one match of all the
  // rest at offset 1). The type finder hands it to qrtdec, which refuses it
  // from its header, before anything is allocated.
  std::vector<uint8_t> bytes = {'T', 'Q', 'V', 0x51, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40};
  const auto stream = StreamBuilder(0x20).LongCode(3).Byte(1).Gamma((1u << 30) - 3).End().Bytes();
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  ASSERT_EQ(bytes.size(), 28u);
  qrt_info info{};
  ASSERT_EQ(qrt_probe(bytes.data(), bytes.size(), &info), QRT_OK);
  ASSERT_EQ(info.frame_count, (1u << 30) / 6);
  TempDir dir;
  WriteBytes(dir.File("huge.qrt"), bytes);
  // Against the discoverer's own peak on a small song: the sanitizers'
  // runtime alone takes some 200 MB.
  const auto discover = [](const std::string& file) {
    return RunProcess(GST_DISCOVERER, {file}, {.environment = GstEnvironment(), .timeout = std::chrono::seconds(120)});
  };
  const ProcessResult small = discover((SongDir / "ode_to_joy.qrt").string());
  ASSERT_EQ(small.exitCode, 0) << small.output;
  const ProcessResult run = discover(dir.File("huge.qrt"));
  EXPECT_NE(run.output.find("song too large: its frames unpack to " + std::to_string(uint64_t{info.frame_count} * 6) +
                            " bytes, more than 268435456 (the max-size property)"),
            std::string::npos)
      << run.output;
  EXPECT_LT(run.maxResidentKb, small.maxResidentKb + 64 * 1024)
      << "peak " << run.maxResidentKb << " KB, " << small.maxResidentKb << " KB for a small song";
}

TEST(Install, AnotherPrefixSaysWhichPluginPathToSet) {
  TempDir dir;
  const fs::path prefix = dir.Path() / "opt";
  const fs::path home = dir.Path() / "home";
  const ProcessResult install =
      RunProcess(CMAKE_COMMAND_PATH, {"--install", PLAYQRT_BINARY_DIR, "--prefix", prefix.string()},
                 {.environment = {{"HOME", home.string()}, {"XDG_DATA_HOME", ""}}});
  ASSERT_EQ(install.exitCode, 0) << install.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(install.output, m, std::regex("set GST_PLUGIN_PATH=(\\S+)"))) << install.output;
  const fs::path pluginDir = m[1].str();
  EXPECT_EQ(pluginDir.string().rfind(prefix.string() + "/lib/", 0), 0u) << pluginDir;
  ASSERT_TRUE(fs::exists(pluginDir / "libgstqrt.so")) << install.output;

  // That setting alone, with a registry of its own and no system plugins.
  const fs::path noSystemPlugins = dir.Path() / "no-system-plugins";
  fs::create_directory(noSystemPlugins);
  const GstRun run = RunGst(GST_INSPECT, {"qrtdec"},
                            {{"GST_PLUGIN_PATH", pluginDir.string()},
                             {"GST_PLUGIN_SYSTEM_PATH_1_0", noSystemPlugins.string()},
                             {"GST_REGISTRY", (dir.Path() / "registry.bin").string()},
                             {"LD_DEBUG", "libs"}});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Codec/Decoder/Audio"), std::string::npos) << run.output;
  EXPECT_TRUE(LinkedTheInstalledLibrary(run.output, prefix)) << run.output;
}

TEST(Install, GStreamersOwnPrefixTakesItsSystemPluginFolder) {
  // Staged with DESTDIR, as a package build does, rather than into the system.
  TempDir stage;
  const ProcessResult install =
      RunProcess(CMAKE_COMMAND_PATH, {"--install", PLAYQRT_BINARY_DIR, "--prefix", GST_PREFIX},
                 {.environment = {{"DESTDIR", stage.Path().string()}}});
  ASSERT_EQ(install.exitCode, 0) << install.output;
  EXPECT_TRUE(fs::exists(stage.Path().string() + GST_SYSTEM_PLUGIN_DIR + "/libgstqrt.so")) << install.output;
  EXPECT_EQ(install.output.find("GST_PLUGIN_PATH"), std::string::npos) << install.output;
}

TEST(Install, TheUsersOwnPrefixNeedsNoSetting) {
  // The prefix ~/.local: the plugin goes where GStreamer looks for the user's
  // plugins, and a program finds it without GST_PLUGIN_PATH.
  TempDir dir;
  const fs::path home = dir.Path() / "home";
  const fs::path prefix = home / ".local";
  const std::map<std::string, std::string> user = {{"HOME", home.string()}, {"XDG_DATA_HOME", ""}};
  const ProcessResult install = RunProcess(
      CMAKE_COMMAND_PATH, {"--install", PLAYQRT_BINARY_DIR, "--prefix", prefix.string()}, {.environment = user});
  ASSERT_EQ(install.exitCode, 0) << install.output;
  EXPECT_EQ(install.output.find("GST_PLUGIN_PATH"), std::string::npos) << install.output;
  const fs::path plugin = prefix / "share" / "gstreamer-1.0" / "plugins" / "libgstqrt.so";
  ASSERT_TRUE(fs::exists(plugin)) << install.output;

  // GStreamer's own folders, the system's included: building the registry
  // loads every system plugin, where GLib's start-up block would be reported
  // as a leak under the sanitizers (see GstRegistryEnvironment).
  const GstRun run = RunGst(GST_INSPECT, {"qrtdec"},
                            {{"HOME", home.string()},
                             {"XDG_DATA_HOME", ""},
                             {"GST_PLUGIN_PATH", ""},
                             {"GST_REGISTRY", (dir.Path() / "registry.bin").string()},
                             {"ASAN_OPTIONS", "detect_leaks=0"},
                             {"LD_DEBUG", "libs"}});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("Filename +" + plugin.string() + "\n"))) << run.output;
  EXPECT_TRUE(LinkedTheInstalledLibrary(run.output, prefix)) << run.output;
}

}  // namespace
}  // namespace playqrt::testing
