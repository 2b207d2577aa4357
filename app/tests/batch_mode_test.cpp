// Whole-program tests of the batch mode: the real binary records songs in a
// fresh folder, and the tests read the console, the exit code and the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "song/tests/song_bytes.h"
#include "song/tests/stream_builder.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

using testing::RunProcess;
using testing::SongBytes;
using testing::TempDir;

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (uint32_t{b.at(at + 3)} << 24);
}

// Frames of a lively CQV song: random registers, every control and level.
SongBytes CqvSong(int voices, int frames, bool interleaved) {
  SongBytes s;
  s.magic = "CQV";
  s.flags = static_cast<uint8_t>((interleaved ? 0x10 : 0) | voices);
  s.info = "an info text the recorder skips";
  std::mt19937 random(5);
  for (int i = 0; i < 6 * voices * frames; ++i) s.frameData.push_back(static_cast<uint8_t>(random()));
  return s;
}

SongBytes Packed(SongBytes s) {
  s.flags |= 0x40;
  s.unpackedSize = static_cast<uint32_t>(s.frameData.size());
  s.frameData = testing::PackAsLiterals(s.frameData);
  return s;
}

class BatchMode : public ::testing::Test {
 protected:
  testing::ProcessResult Record(const std::string& song, const std::string& wav) {
    testing::ProcessOptions options;
    options.workingDirectory = dir.Path().string();
    return RunProcess(PLAYQRT_BINARY, {song, wav}, options);
  }
  TempDir dir;
};

// 100 frames at 50 per second end inside the 24th block of 4096 samples.
TEST_F(BatchMode, RecordsASongIntoACompleteWavFile) {
  SongBytes s;
  s.frameData.assign(6 * 100, 0x20);
  dir.Write("song.qrt", s.Build());
  const auto result = Record("song.qrt", "out.wav");
  EXPECT_EQ(result.output, "Recording song.qrt to out.wav\nRecording Done\n");
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<uint8_t> wav = dir.Read("out.wav");
  const uint32_t data = 24 * 16384;
  ASSERT_EQ(wav.size(), 44 + data);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le32At(wav, 4), data + 36);
  EXPECT_EQ(Le32At(wav, 24), 48000u);
  EXPECT_EQ(Le32At(wav, 28), 4u * 48000);
  EXPECT_EQ(Le32At(wav, 40), data);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"out.wav", "song.qrt"}));  // no temporary file left
}

// Batch mode starts no part of SDL: an environment in which SDL's start-up
// prints complaints of its back ends (here Wayland's "XDG_RUNTIME_DIR is
// invalid or not set") leaves the console with the program's own lines. Nor
// does it load SDL, whose libraries cost more time than a short recording.
TEST_F(BatchMode, StartsNothingOfSdlThatCouldSpeak) {
  SongBytes s;
  s.frameData.assign(6 * 10, 0x20);
  dir.Write("song.qrt", s.Build());
  testing::ProcessOptions options;
  options.workingDirectory = dir.Path().string();
  options.environment = {{"SDL_VIDEODRIVER", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"},
                         {"SDL_AUDIODRIVER", "pulseaudio"}};
  options.unsetEnvironment = {"XDG_RUNTIME_DIR"};
  const auto result = RunProcess(PLAYQRT_BINARY, {"song.qrt", "out.wav"}, options);
  EXPECT_EQ(result.output, "Recording song.qrt to out.wav\nRecording Done\n");
  EXPECT_EQ(result.exitCode, 0);

  // The dynamic loader lists every library it opens on standard error.
  options.environment = {{"LD_DEBUG", "files"}};
  options.separateErrorOutput = true;
  const auto traced = RunProcess(PLAYQRT_BINARY, {"song.qrt", "out.wav"}, options);
  EXPECT_EQ(traced.exitCode, 0);
  EXPECT_NE(traced.errorOutput.find("libc.so"), std::string::npos) << traced.errorOutput;
  EXPECT_EQ(traced.errorOutput.find("libSDL"), std::string::npos) << traced.errorOutput;
}

TEST_F(BatchMode, PackedSongRecordsLikeItsUnpackedTwin) {
  for (bool interleaved : {false, true}) {
    const SongBytes plain = CqvSong(8, 150, interleaved);
    dir.Write("plain.qrt", plain.Build());
    dir.Write("packed.qrt", Packed(plain).Build());
    ASSERT_EQ(Record("plain.qrt", "plain.wav").exitCode, 0);
    ASSERT_EQ(Record("packed.qrt", "packed.wav").exitCode, 0);
    const std::vector<uint8_t> a = dir.Read("plain.wav"), b = dir.Read("packed.wav");
    EXPECT_EQ(a.size(), 44u + 35 * 16384);  // the 150th frame is fetched in block 35
    EXPECT_TRUE(a == b) << "interleaved " << interleaved;
    // Not a silent file: the song's registers reach the samples.
    EXPECT_NE(std::vector<uint8_t>(a.begin() + 44, a.end()), std::vector<uint8_t>(a.size() - 44));
  }
}

// A rejected song is reported and leaves every file as it was, an existing
// WAV file of the target's name included.
TEST_F(BatchMode, RejectedSongsTouchNoFile) {
  SongBytes good;
  good.frameData.assign(12, 1);
  auto with = [&](auto change) {
    SongBytes s = good;
    change(s);
    return s.Build();
  };
  SongBytes brokenStream = Packed(good);
  brokenStream.frameData.resize(brokenStream.frameData.size() - 2);
  const struct {
    const char* name;
    std::vector<uint8_t> song;
    const char* message;
  } cases[] = {
      {"bad magic", with([](SongBytes& s) { s.magic = "XQV"; }), "?No SID-DUMP file  ERROR"},
      {"packed without size", with([](SongBytes& s) { s.flags |= 0x40; }), "?Compressed Data  ERROR"},
      {"broken stream", brokenStream.Build(), "?Decompression  ERROR"},
      {"no voices", with([](SongBytes& s) { s.flags = 0x10; }), "?Voice Count  ERROR"},
      {"nine voices", with([](SongBytes& s) { s.flags = 0x19; }), "?Voice Count  ERROR"},
      {"no whole frame", with([](SongBytes& s) { s.flags = 0x13; }), "?Damaged File  ERROR"},
      {"frame rate 0", with([](SongBytes& s) { s.frameRate = 0; }), "?Damaged File  ERROR"},
      {"frame rate above the program's rate", with([](SongBytes& s) { s.frameRate = 48001; }),
       "?Damaged File  ERROR"},
      // Damaged is damaged, whatever length the header announces: 28 bytes
      // that announce 1 GiB of frames, more than a WAV file holds.
      {"broken stream announcing 1 GiB", with([](SongBytes& s) {
         s.flags = 0x41, s.unpackedSize = 1u << 30;
         s.frameData.assign(12, 0xFF);
       }),
       "?Decompression  ERROR"},
  };
  const std::vector<uint8_t> oldWav = {'k', 'e', 'e', 'p'};
  for (const auto& c : cases) {
    dir.Write("song.qrt", c.song);
    dir.Write("old.wav", oldWav);
    for (const char* target : {"old.wav", "new.wav"}) {
      const auto result = Record("song.qrt", target);
      EXPECT_EQ(result.output, std::string("Recording song.qrt to ") + target + "\n" + c.message + "\n") << c.name;
      EXPECT_EQ(result.exitCode, 1) << c.name;
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"old.wav", "song.qrt"})) << c.name;
      EXPECT_EQ(dir.Read("old.wav"), oldWav) << c.name;
      EXPECT_EQ(dir.Read("song.qrt"), c.song) << c.name;
    }
  }
}

TEST_F(BatchMode, FileFailuresEndWithTheirNumberAndLeaveNoWav) {
  SongBytes s;
  s.frameData.assign(60, 0x20);
  dir.Write("song.qrt", s.Build());
  std::filesystem::create_directory(dir.Path() / "folder");
  const struct {
    const char* name;
    std::string song, wav;
    int exitCode;
  } cases[] = {
      {"missing song", "missing.qrt", "out.wav", 2},
      {"folder of the WAV file missing", "song.qrt", "no-such-folder/out.wav", 3},
      {"WAV path is a folder", "song.qrt", "folder", 5},
      // Two arguments are always a recording, even when the first is the
      // usage switch: a song file of that name is looked for.
      {"usage switch with a second argument", "/?", "out.wav", 2},
  };
  for (const auto& c : cases) {
    const auto result = Record(c.song, c.wav);
    const std::string firstLine = "Recording " + c.song + " to " + c.wav + "\n";
    EXPECT_EQ(result.output.substr(0, firstLine.size()), firstLine) << c.name;
    EXPECT_NE(result.output.find("?File error " + std::to_string(c.exitCode)), std::string::npos)
        << c.name << ": " << result.output;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "song.qrt"})) << c.name;
  }
}

// A recording whose size the WAV header cannot hold: 22371 frames at one per
// second end in block 262144, one more than fits the 32-bit size fields.
TEST_F(BatchMode, RecordingTooLongForTheSizeFieldsIsRefusedBeforeWriting) {
  SongBytes s;
  s.frameRate = 1;
  s.frameData.assign(6 * 22371, 0);
  dir.Write("long.qrt", s.Build());
  dir.Write("out.wav", {'o', 'l', 'd'});
  const auto result = Record("long.qrt", "out.wav");
  EXPECT_EQ(result.output, "Recording long.qrt to out.wav\n?Recording Too Long For A WAV File  ERROR\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(dir.Read("out.wav"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"long.qrt", "out.wav"}));
}

}  // namespace
}  // namespace playqrt
