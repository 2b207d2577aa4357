// The plugin in the real player: Audacious, headless and driven with
// audtool, lists songs with the library's lengths and tags, plays exactly
// the library's samples through the file writer, continues from the sample
// a seek asks for, and skips a damaged song with a message. The expected
// facts and samples come from the library itself, called here directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gst/tests/wav_data.h"
#include "playqrt/playqrt.h"
#include "plugins/audacious/tests/audacious_session.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "songwriter/song_writer.h"

namespace playqrt::testing {
namespace {

namespace fs = std::filesystem;
namespace sw = songwriter;

// A song whose every frame plays another note, so that every stretch of
// its samples is found at one place only.
std::vector<uint8_t> MakeSong(uint32_t frames, uint16_t frameRate, sw::Magic magic, bool packed,
                              const std::string& infoText = "") {
  sw::SongFile song;
  song.magic = magic;
  song.packed = packed;
  song.frameRate = frameRate;
  song.voiceCount = 2;
  song.infoText = infoText;
  const uint8_t control = magic == sw::Magic::Cqv ? sw::CqvControl::Pulse : sw::TqvControl::WholeWave;
  for (uint32_t f = 0; f < frames; ++f) {
    CurrentFrame frame{};
    for (int v = 0; v < 2; ++v) {
      frame[v] = sw::MakeVoiceFrame(sw::MakePitchWord({static_cast<uint8_t>(13 * f + 90 * v), static_cast<uint8_t>(3 + v)}),
                                    static_cast<uint8_t>(40 + 5 * f), control, 180);
    }
    song.frames.push_back(frame);
  }
  return sw::WriteSong(song);
}

std::vector<int16_t> LibrarySamples(const std::vector<uint8_t>& bytes) {
  int status = QRT_OK;
  qrt_song* song = qrt_open(bytes.data(), bytes.size(), 48000, &status);
  EXPECT_NE(song, nullptr) << qrt_status_text(status);
  std::vector<int16_t> out;
  int16_t lr[2 * 1000];
  while (size_t n = qrt_render(song, lr, 1000)) out.insert(out.end(), lr, lr + 2 * n);
  qrt_close(song);
  return out;
}

qrt_info Probe(const std::vector<uint8_t>& bytes) {
  qrt_info info{};
  EXPECT_EQ(qrt_probe(bytes.data(), bytes.size(), &info), QRT_OK);
  return info;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file writer's file for a song: it names it after the song's path.
fs::path WrittenFile(const fs::path& folder, const std::string& songName) {
  const std::string stem = fs::path(songName).stem().string();
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".wav" && name.find(stem) != std::string::npos) return entry.path();
  }
  return {};
}

// Waits until Audacious has played the playlist to its end: stopped, and
// past its last entry, where it has no current song.
bool PlayedThrough(const AudaciousSession& session) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (session.Ask({"playback-status"}) == "stopped" && session.Ask({"playlist-position"}).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A session that did not start fails the test with its reason (a missing
// program among them: scripts/setup.sh test installs them).
#define REQUIRE_SESSION(session) \
  if (!(session).Failure().empty()) FAIL() << (session).Failure()

TEST(AudaciousPlayer, ListsSongsByContentWithTheLibrarysLengthsAndTags) {
  AudaciousSession session(AudaciousSession::Output::FileWriter);
  REQUIRE_SESSION(session);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string codec;
    std::string comment;
  };
  const std::vector<Case> cases = {
      {"plain.qrt", MakeSong(75, 50, sw::Magic::Tqv, false), "TQV song", ""},
      // 7 frames of 800 samples: 116.67 ms, which Audacious keeps as 117.
      {"sixty.qrt", MakeSong(7, 60, sw::Magic::Cqv, false, "Caf\x82 \x01"), "CQV song", "Caf\u00E9 \u263A"},
      {"packed.qrt", MakeSong(120, 50, sw::Magic::Cqv, true, "by \x0Aus"), "CQV song, packed", "by \u25D9us"},
      // Recognised by its content, whatever its name.
      {"song.bin", MakeSong(30, 100, sw::Magic::Tqv, true), "TQV song, packed", ""},
      // Listed from its header alone: 28 bytes announcing 1 MiB of packed
      // frames (an hour of song) followed by no real stream, which opening
      // would find damaged.
      {"announced.qrt",
       {'T', 'Q', 'V', 0x41, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF},
       "TQV song, packed",
       ""},
  };
  ASSERT_EQ(qrt_open(cases.back().bytes.data(), cases.back().bytes.size(), 48000, nullptr), nullptr);
  for (const Case& c : cases) {
    ASSERT_EQ(session.Audtool({"playlist-addurl", session.AddSongFile(c.name, c.bytes)}).exitCode, 0);
  }
  ASSERT_EQ(session.Ask({"playlist-length"}), std::to_string(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string position = std::to_string(i + 1);
    const uint64_t samples = Probe(c.bytes).length;
    const std::string length = session.AskUntil({"playlist-song-length-frames", position},
                                                [](const std::string& a) { return !a.empty() && a != "0"; });
    EXPECT_EQ(length, std::to_string((samples * 1000 + 24000) / 48000)) << c.name;
    EXPECT_EQ(session.Ask({"playlist-tuple-data", "codec", position}), c.codec) << c.name;
    EXPECT_EQ(session.Ask({"playlist-tuple-data", "comment", position}), c.comment) << c.name;
    EXPECT_EQ(session.Ask({"playlist-tuple-data", "quality", position}), "Stereo, 48 kHz") << c.name;
  }
}

TEST(AudaciousPlayer, FileWriterGetsTheLibrarysSamples) {
  AudaciousSession session(AudaciousSession::Output::FileWriter);
  REQUIRE_SESSION(session);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> songs = {
      {"first.qrt", MakeSong(100, 50, sw::Magic::Cqv, true, "One")},
      {"second.qrt", MakeSong(130, 60, sw::Magic::Tqv, false)},
  };
  for (const auto& [name, bytes] : songs) {
    ASSERT_EQ(session.Audtool({"playlist-addurl", session.AddSongFile(name, bytes)}).exitCode, 0);
  }
  ASSERT_EQ(session.Audtool({"playback-play"}).exitCode, 0);
  ASSERT_TRUE(PlayedThrough(session)) << session.Log();
  for (const auto& [name, bytes] : songs) {
    const fs::path written = WrittenFile(session.OutputFolder(), name);
    ASSERT_FALSE(written.empty()) << name << " was not written; " << session.Log();
    const auto wav = ReadWav(ReadBytes(written));
    ASSERT_TRUE(wav.has_value()) << written;
    EXPECT_EQ(wav->sampleRate, 48000u);
    EXPECT_EQ(wav->channels, 2u);
    EXPECT_EQ(wav->bitsPerSample, 16u);
    const std::vector<int16_t> expected = LibrarySamples(bytes);
    EXPECT_EQ(wav->samples.size(), expected.size()) << name;
    EXPECT_TRUE(wav->samples == expected) << name;
  }
}


TEST(AudaciousPlayer, SkipsADamagedSongWithAMessageAndPlaysOn) {
  AudaciousSession session(AudaciousSession::Output::FileWriter);
  REQUIRE_SESSION(session);
  // A packed song whose header is sound but whose packed frames are not: it
  // is listed from its header, and only opening it finds the damage.
  std::vector<uint8_t> damaged = MakeSong(80, 50, sw::Magic::Cqv, true, "Broken");
  std::fill(damaged.end() - 24, damaged.end(), uint8_t{0xFF});
  qrt_info info{};
  ASSERT_EQ(qrt_probe(damaged.data(), damaged.size(), &info), QRT_OK);
  int status = QRT_OK;
  ASSERT_EQ(qrt_open(damaged.data(), damaged.size(), 48000, &status), nullptr);
  const std::vector<uint8_t> good = MakeSong(60, 50, sw::Magic::Tqv, false);

  const std::string damagedUri = session.AddSongFile("damaged.qrt", damaged);
  ASSERT_EQ(session.Audtool({"playlist-addurl", damagedUri}).exitCode, 0);
  ASSERT_EQ(session.Audtool({"playlist-addurl", session.AddSongFile("good.qrt", good)}).exitCode, 0);
  ASSERT_EQ(session.Audtool({"playback-play"}).exitCode, 0);
  ASSERT_TRUE(PlayedThrough(session)) << session.Log();

  // Audacious's log names the song and the library's reason.
  EXPECT_NE(session.Log().find(damagedUri.substr(std::string("file://").size()) + ": " + qrt_status_text(status)),
            std::string::npos)
      << session.Log();
  EXPECT_TRUE(WrittenFile(session.OutputFolder(), "damaged.qrt").empty());
  const fs::path written = WrittenFile(session.OutputFolder(), "good.qrt");
  ASSERT_FALSE(written.empty()) << session.Log();
  const auto wav = ReadWav(ReadBytes(written));
  ASSERT_TRUE(wav.has_value());
  EXPECT_TRUE(wav->samples == LibrarySamples(good));
  // Still running and answering.
  EXPECT_EQ(session.Ask({"playlist-length"}), "2");
  EXPECT_TRUE(session.Shutdown());
}

TEST(AudaciousInstall, ThePluginPlaysFromTheInstalledTree) {
  TempDir prefix;
  const ProcessResult install =
      RunProcess(CMAKE_COMMAND_PATH, {"--install", PLAYQRT_BINARY_DIR, "--prefix", prefix.Path().string()});
  ASSERT_EQ(install.exitCode, 0) << install.output;
  ASSERT_TRUE(fs::exists(prefix.Path() / PLUGIN_INSTALL_DIR / fs::path(PLUGIN_FILE).filename())) << install.output;
  // The install says where Audacious would want the plugin.
  EXPECT_NE(install.output.find("Audacious loads input plugins from"), std::string::npos) << install.output;

  // Audacious run from the installed prefix loads the installed plugin,
  // which finds the installed library through its run path (the loader's
  // trace shows which library it initialised), and plays a song exactly.
  TempDir trace;
  AudaciousSession session(AudaciousSession::Output::FileWriter, prefix.Path(),
                           {{"LD_DEBUG", "libs"}, {"LD_DEBUG_OUTPUT", trace.File("ld")}});
  REQUIRE_SESSION(session);
  const std::vector<uint8_t> bytes = MakeSong(50, 50, sw::Magic::Cqv, true);
  ASSERT_EQ(session.Audtool({"playlist-addurl", session.AddSongFile("installed.qrt", bytes)}).exitCode, 0);
  ASSERT_EQ(session.Audtool({"playback-play"}).exitCode, 0);
  ASSERT_TRUE(PlayedThrough(session));
  ASSERT_TRUE(session.Shutdown());
  // One trace file per process (ld.<pid>): the session's shell, D-Bus and
  // Audacious.
  std::string log;
  for (const std::string& name : trace.Names()) {
    const std::vector<uint8_t> text = trace.Read(name);
    log.append(text.begin(), text.end());
  }
  EXPECT_TRUE(std::regex_search(log, std::regex("calling init: " + prefix.Path().string() + "/lib[^\n]*/libplayqrt\\.so")))
      << "libplayqrt was not loaded from the installed tree";
  EXPECT_EQ(log.find(std::string(PLUGIN_FILE)), std::string::npos) << "the build's plugin was loaded";
  const fs::path written = WrittenFile(session.OutputFolder(), "installed.qrt");
  ASSERT_FALSE(written.empty());
  const auto wav = ReadWav(ReadBytes(written));
  ASSERT_TRUE(wav.has_value());
  EXPECT_TRUE(wav->samples == LibrarySamples(bytes));
}

// Waits until a file has not grown for a while.
bool GrowsNoMore(const fs::path& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uintmax_t now = fs::file_size(path, ec);
    if (now != size) {
      size = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300)) {
      return true;
    }
  }
  return false;
}

// Where `part` first occurs in `whole`, or npos.
size_t Find(const std::vector<int16_t>& whole, const std::vector<int16_t>& part) {
  const auto at = std::search(whole.begin(), whole.end(), part.begin(), part.end());
  return at == whole.end() ? std::string::npos : static_cast<size_t>(at - whole.begin());
}

TEST(AudaciousPlayer, ASeekContinuesFromTheSampleAsked) {
  // The file writer plays faster than audtool can seek, so this one plays
  // in real time into SDL's disk driver, which writes the samples raw.
  AudaciousSession session(AudaciousSession::Output::SdlDisk);
  REQUIRE_SESSION(session);
  const std::vector<uint8_t> bytes = MakeSong(150, 50, sw::Magic::Tqv, false);  // 3 s
  const std::vector<int16_t> expected = LibrarySamples(bytes);
  ASSERT_EQ(session.Audtool({"playlist-addurl", session.AddSongFile("seek.qrt", bytes)}).exitCode, 0);
  ASSERT_EQ(session.Audtool({"playback-play"}).exitCode, 0);
  session.AskUntil({"current-song-output-length-frames"},
                   [](const std::string& ms) { return !ms.empty() && std::stoi(ms) >= 300; });
  // 1.25 s is sample 60000: 480 samples into frame 62.
  ASSERT_EQ(session.Audtool({"playback-seek", "1.25"}).exitCode, 0);
  ASSERT_TRUE(PlayedThrough(session)) << session.Log();
  // Audacious reports the end while SDL still plays out its buffer.
  ASSERT_TRUE(GrowsNoMore(session.SdlFile()));
  ASSERT_TRUE(session.Shutdown());

  const std::vector<uint8_t> raw = ReadBytes(session.SdlFile());
  std::vector<int16_t> played(raw.size() / 2);
  std::memcpy(played.data(), raw.data(), played.size() * 2);
  // From the seek on, the output is the library's straight render from
  // sample 60000 to the song's end; before it, SDL's silence, then the song
  // from its start, cut where Audacious dropped what it held at the seek.
  const std::vector<int16_t> tail(expected.begin() + 2 * 60000, expected.end());
  const size_t at = Find(played, std::vector<int16_t>(tail.begin(), tail.begin() + 4096));
  ASSERT_NE(at, std::string::npos) << "the samples from 1.25 s are not in the output";
  ASSERT_LE(at + tail.size(), played.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), played.begin() + static_cast<ptrdiff_t>(at)));
  const auto seekAt = played.begin() + static_cast<ptrdiff_t>(at);
  const auto sound = std::find_if(played.begin(), seekAt, [](int16_t v) { return v != 0; });
  EXPECT_LT(sound, seekAt) << "nothing was heard before the seek";
  EXPECT_LT(seekAt - sound, 2 * 60000);
  EXPECT_TRUE(std::equal(sound, seekAt, expected.begin()));
}

}  // namespace
}  // namespace playqrt::testing
