// The example songs in examples/songs: they load, last 20 to 90 seconds, show
// what each is meant to show, and are exactly what their descriptions make.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "song/load_song_file.h"
#include "song/song.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "songwriter/song_text.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;

const fs::path SourceDir = PLAYQRT_SOURCE_DIR;
const fs::path SongsDir = SourceDir / "examples" / "songs";

std::set<std::string> SongNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".qrt") names.insert(e.path().filename());
  }
  return names;
}

// What the audible records of a song use.
struct Usage {
  std::set<uint8_t> controls;
  std::set<uint8_t> levelCodes;
  std::map<uint8_t, std::set<uint8_t>> pulseWidthsByControl;
  bool noise = false;
};

void ReadSong(Song& song, const std::string& path) {
  FileBytes file = LoadSongFile(path);
  song.SetData(std::move(file.data), file.size);
}

Usage Survey(Song& song) {
  Usage u;
  for (uint32_t f = 0; f < song.FrameCount; ++f) {
    CurrentFrame frame{};
    song.FetchFrame(f, frame);
    for (int v = 0; v < song.VoiceCount; ++v) {
      const VoiceFrame& r = frame[v];
      if (r.Volume() == 0) continue;
      u.controls.insert(r.Control());
      u.levelCodes.insert(static_cast<uint8_t>((r.PitchWord() >> 12) & 3));
      u.levelCodes.insert(static_cast<uint8_t>(r.PitchWord() >> 14));
      u.pulseWidthsByControl[r.Control()].insert(r.PulseWidth());
      if (r.PitchWord() & 0x800) u.noise = true;
    }
  }
  return u;
}

bool AnyControlHas(const Usage& u, uint8_t bits) {
  for (uint8_t c : u.controls) {
    if ((c & bits) == bits) return true;
  }
  return false;
}

TEST(Examples, EveryExampleLoadsAndLastsTwentyToNinetySeconds) {
  std::set<std::string> names = SongNames(SongsDir);
  ASSERT_GE(names.size(), 4u);
  for (const std::string& name : names) {
    Song song;
    ReadSong(song, (SongsDir / name).string());
    ASSERT_EQ(PrepareSong(song, 48000, true), SongStatus::SongOk) << name;
    double seconds = static_cast<double>(song.FrameCount) / song.FrameRate;
    EXPECT_GE(seconds, 20.0) << name;
    EXPECT_LE(seconds, 90.0) << name;
    EXPECT_FALSE(song.InfoText.empty()) << name;
  }
}

TEST(Examples, EachShowsWhatItIsMeantTo) {
  auto load = [](Song& song, const char* name) {
    ReadSong(song, (SongsDir / name).string());
    return PrepareSong(song, 48000, true);
  };

  {  // TQV pulse voices whose width sweeps, on control 0, which PulseFold folds.
    Song song;
    ASSERT_EQ(load(song, "greensleeves.qrt"), SongStatus::SongOk);
    EXPECT_FALSE(song.CqvMapping);
    Usage u = Survey(song);
    EXPECT_GE(u.pulseWidthsByControl[0].size(), 40u);
  }
  {  // CQV with hard sync, ring modulation, the test bit, noise drums, all pan codes.
    Song song;
    ASSERT_EQ(load(song, "drunken_sailor.qrt"), SongStatus::SongOk);
    EXPECT_TRUE(song.CqvMapping);
    Usage u = Survey(song);
    EXPECT_TRUE(AnyControlHas(u, 0x22)) << "sync on a sounding waveform";
    EXPECT_TRUE(AnyControlHas(u, 0x14)) << "ring modulation";
    EXPECT_TRUE(AnyControlHas(u, 0x08)) << "test bit";
    EXPECT_TRUE(u.noise);
    EXPECT_EQ(u.levelCodes, (std::set<uint8_t>{0, 1, 2, 3}));
  }
  {  // Packed, eight voices, an info text longer than the 80-column marquee,
     // and a loop frame inside the song.
    Song song;
    ASSERT_EQ(load(song, "ode_to_joy.qrt"), SongStatus::SongOk);
    EXPECT_TRUE(song.Compressed);
    EXPECT_EQ(song.VoiceCount, 8);
    EXPECT_GT(song.InfoLength, 80);
    EXPECT_GT(song.LoopFrame, 0u);
    EXPECT_LT(song.LoopFrame, song.FrameCount);
  }
  {  // A frame rate other than 50.
    Song song;
    ASSERT_EQ(load(song, "canon_in_d.qrt"), SongStatus::SongOk);
    EXPECT_NE(song.FrameRate, 50);
  }
}

TEST(Examples, PitchMelodyFixtureCoversEveryOctave) {
  // The fixture for the rendered-pitch check: one voice, one second per note,
  // notes in every octave the synthesizer has.
  std::ifstream in(SourceDir / "songwriter" / "testdata" / "pitch_melody.txt", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  songwriter::SongTextDetails details;
  songwriter::SongFile song = songwriter::ParseSongText(text, &details);
  EXPECT_EQ(song.voiceCount, 1);
  std::set<int> octaves;
  for (const auto& n : details.notes) {
    EXPECT_EQ(n.frames, 50u);
    octaves.insert(n.pitch.octave);
  }
  EXPECT_EQ(octaves, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Examples, RegenerateByteForByte) {
  testing::TempDir out;
  testing::ProcessOptions options;
  options.environment["QRTWRITE"] = QRTWRITE_BINARY;
  auto result = testing::RunProcess(
      "/bin/bash", {(SourceDir / "scripts" / "make-examples.sh").string(), out.Path().string()}, options);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ASSERT_EQ(SongNames(out.Path()), SongNames(SongsDir));
  for (const std::string& name : SongNames(SongsDir)) {
    std::vector<uint8_t> made = out.Read(name);
    Song committed;
    ReadSong(committed, (SongsDir / name).string());
    ASSERT_EQ(made.size(), committed.DataSize) << name;
    EXPECT_TRUE(std::equal(made.begin(), made.end(), committed.Data.get())) << name << " differs from its description";
  }
}

}  // namespace
}  // namespace playqrt
