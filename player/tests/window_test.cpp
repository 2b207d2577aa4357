// The real program in a real window under a private X server: play mode
// plays a song to its end with the sound the batch mode renders, the screen
// shows the expected cells, keys sent through the X server do what the key
// table says, and an audio device that cannot open is reported.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "player/banner_text.h"
#include "testsupport/process.h"
#include "testsupport/program_window.h"
#include "testsupport/temp_dir.h"
#include "textscreen/text_screen.h"
#include "songwriter/song_writer.h"

namespace playqrt {
namespace {

using namespace std::chrono_literals;
using testing::ProgramWindow;
using testing::RunProcess;
using testing::TempDir;
using testing::XDisplay;
using Clock = std::chrono::steady_clock;
using songwriter::MakeVoiceFrame;

// Too small for a doubled window: the picture is 640x400 pixel for pixel.
constexpr int DesktopWidth = 1024, DesktopHeight = 768;
// Everything waits for a condition; these only bound a broken run, and are
// generous because sanitizer builds start and draw slowly.
constexpr auto StartTimeout = 90s;
constexpr auto EventTimeout = 30s;
constexpr size_t CallbackBytes = 8192;

// A screenshot of the 640x400 window, read pixel by pixel.
struct Image : testing::Image {
  PaletteColour At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// A song of `frames` frames, `voices` loud pulse voices whose notes change
// every `noteFrames` frames (never, when 0).
std::vector<uint8_t> TestSong(uint32_t frames, uint8_t voices, uint32_t noteFrames) {
  songwriter::SongFile file;
  file.magic = songwriter::Magic::Cqv;
  file.voiceCount = voices;
  for (uint32_t f = 0; f < frames; ++f) {
    const uint32_t step = noteFrames ? f / noteFrames : 0;
    CurrentFrame frame{};
    for (int v = 0; v < voices; ++v) {
      const auto pitch = static_cast<uint16_t>(0x0300 + ((0x40 + 0x18 * v + 0x20 * step) & 0xFF));
      frame[v] = MakeVoiceFrame(pitch, static_cast<uint8_t>(60 + 30 * v), 0x41, 200);
    }
    file.frames.push_back(frame);
  }
  return songwriter::WriteSong(file);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PlayerWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = std::make_unique<XDisplay>(DesktopWidth, DesktopHeight, false); }
  static void TearDownTestSuite() { display_.reset(); }

  void TearDown() override { player_.reset(); }

  // Starts `playqrt args` with the given audio driver, capturing the sound
  // into capture.raw (or `diskFile`) when it is the disk driver, and waits
  // for its window.
  void StartPlayer(const std::vector<std::string>& args, const std::string& audioDriver,
                   const std::string& diskFile = "") {
    player_ = std::make_unique<ProgramWindow>(
        *display_, PLAYQRT_BINARY, args,
        std::map<std::string, std::string>{
            {"SDL_AUDIODRIVER", audioDriver},
            {"SDL_DISKAUDIOFILE", diskFile.empty() ? temp_.File("capture.raw") : diskFile}});
    ASSERT_TRUE(player_->WaitForWindow(StartTimeout));
  }

  void Keys(const std::vector<std::string>& keys) { player_->Keys(keys, 120ms); }

  // Waits for the player to end by itself; its exit code and output.
  std::pair<int, std::string> WaitForExit(std::chrono::milliseconds timeout) {
    std::string output;
    const auto until = Clock::now() + timeout;
    while (auto line = player_->Process().ReadLine(
               std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()))) {
      output += *line + "\n";
    }
    return {player_->Process().Wait(60s), output};
  }

  // The window's picture; empty unless it is the whole 640x400 frame.
  Image Screenshot() const {
    Image image{player_->Screenshot()};
    if (image.width != FrameWidth || image.height != FrameHeight) return {};
    return image;
  }

  // Whether the cells (col..col+count-1, row) of `expected`, turned into
  // pixels with the program's font and palette, are what the window shows.
  static bool CellsMatch(const Image& shot, TextScreen& expected, int col, int row, int count) {
    if (shot.rgb.empty()) return false;
    expected.PresentScreen();
    for (int y = row * 8; y < row * 8 + 8; ++y) {
      for (int x = col * 8; x < (col + count) * 8; ++x) {
        if (!(shot.At(x, y) == expected.ScreenPalette()[expected.FrameBuffer[y * FrameWidth + x]])) return false;
      }
    }
    return true;
  }

  static bool TextMatches(const Image& shot, int col, int row, std::string_view text, uint8_t attr) {
    auto expected = std::make_unique<TextScreen>();
    expected->CurrentAttr = attr;
    expected->WriteTextAt(static_cast<uint8_t>(col), static_cast<uint8_t>(row), text);
    return CellsMatch(shot, *expected, col, row, static_cast<int>(text.size()));
  }

  // Takes screenshots until `check` holds.
  template <typename Check>
  bool WaitForScreen(Check check, std::chrono::milliseconds timeout = EventTimeout) {
    for (auto until = Clock::now() + timeout; Clock::now() < until;) {
      if (check(Screenshot())) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  bool WaitForText(int col, int row, std::string_view text, uint8_t attr) {
    return WaitForScreen([&](const Image& shot) { return TextMatches(shot, col, row, text, attr); });
  }

  // The song position the window shows, in seconds, read glyph by glyph.
  static std::optional<int> ShownPosition(const Image& shot) {
    if (shot.rgb.empty()) return std::nullopt;
    const std::string candidates = "0123456789";
    int digits[4];
    const int cols[4] = {69, 70, 72, 73};
    for (int k = 0; k < 4; ++k) {
      std::optional<int> found;
      for (char c : candidates) {
        if (TextMatches(shot, cols[k], 1, std::string(1, c), 0x07)) found = c - '0';
      }
      if (!found) return std::nullopt;
      digits[k] = *found;
    }
    return (digits[0] * 10 + digits[1]) * 60 + digits[2] * 10 + digits[3];
  }

  static inline std::unique_ptr<XDisplay> display_;
  TempDir temp_;
  std::unique_ptr<ProgramWindow> player_;
};

TEST_F(PlayerWindowTest, PlaysToItsEndWithTheSoundOfTheBatchRender) {
  temp_.Write("song.qrt", TestSong(150, 2, 10));  // three seconds
  ASSERT_NO_FATAL_FAILURE(StartPlayer({temp_.File("song.qrt")}, "disk"));
  auto [code, output] = WaitForExit(StartTimeout);
  ASSERT_EQ(code, 0) << output;

  auto batch = RunProcess(PLAYQRT_BINARY, {temp_.File("song.qrt"), temp_.File("song.wav")});
  ASSERT_EQ(batch.exitCode, 0) << batch.output;
  const std::vector<uint8_t> wav = ReadBytes(temp_.File("song.wav"));
  ASSERT_GT(wav.size(), 44u);
  const std::vector<uint8_t> data(wav.begin() + 44, wav.end());
  const std::vector<uint8_t> capture = ReadBytes(temp_.File("capture.raw"));

  // The device writes silent buffers while paused; the song starts with the
  // first buffer after that.
  size_t start = 0;
  while (start + CallbackBytes <= capture.size() &&
         !std::equal(data.begin(), data.begin() + CallbackBytes, capture.begin() + static_cast<long>(start))) {
    start += CallbackBytes;
  }
  ASSERT_LT(start + CallbackBytes, capture.size()) << "the song's first buffer is not in the capture";
  const size_t both = std::min(capture.size() - start, data.size());
  // The player's capture runs at least to the buffer that fetched the last
  // frame; the batch render to the end of its larger block.
  EXPECT_GE(both + CallbackBytes, data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<long>(both), capture.begin() + static_cast<long>(start)));
}

TEST_F(PlayerWindowTest, ScreenOfASteadySong) {
  temp_.Write("a-song-with-a-name-longer-than-twenty-eight.qrt", TestSong(3000, 3, 0));
  ASSERT_NO_FATAL_FAILURE(StartPlayer({temp_.File("a-song-with-a-name-longer-than-twenty-eight.qrt")}, "dummy"));

  // The expected cells, written from the texts and attributes of the screen
  // map, then turned into pixels with the same font and palette.
  auto expected = std::make_unique<TextScreen>();
  TextScreen& e = *expected;
  e.CurrentAttr = 0x07;
  e.ClearScreen();
  e.CurrentAttr = 0x0F;
  e.WriteText(BannerText());
  e.CurrentAttr = 0xF8;  // the scroll-step marker, PulseFold on
  e.WriteTextAt(0, 0, "02");
  e.CurrentAttr = 0x07;
  e.WriteTextAt(0, 1, "Playing ...longer-than-twenty-eight.qrt at 50hz on Kalvio3 (48khz)");
  for (int col = 0; col < 80; ++col) {
    e.Cells[3 * 80 + col] = MakeCell(0xDC, 0x09);
    e.Cells[4 * 80 + col] = MakeCell(0, 0x1F);  // no info text: a blue band
    e.Cells[5 * 80 + col] = MakeCell(0xDF, 0x09);
    e.Cells[6 * 80 + col] = MakeCell(0xDC, 0x0F);
    e.Cells[10 * 80 + col] = MakeCell(0xDF, 0x0F);
  }
  // Voices: pitch 0x340, 0x358, 0x370, pulse width 60, 90, 120, control 0x41,
  // volume 200, smoothing 255.
  const char* lines[3] = {"1E-3[340]41C83CFF", "2F-3[358]41C85AFF", "3F#3[370]41C878FF"};
  const uint8_t pulseWidths[3] = {60, 90, 120};
  for (int v = 0; v < 3; ++v) {
    const uint8_t attrs[17] = {0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70,
                               0x70, 0x70, 0x71, 0x71, 0x72, 0x72, 0x74, 0x74};
    for (int col = 0; col < 17; ++col) e.Cells[(7 + v) * 80 + col] = MakeCell(lines[v][col], attrs[col]);
    for (int j = 0; j < 63; ++j) {
      const int bits = (200 / 4 > j ? 1 : 0) | (pulseWidths[v] / 4 > j ? 2 : 0);
      e.Cells[(7 + v) * 80 + 17 + j] = MakeCell('-', static_cast<uint8_t>(bits ? 0x78 + bits : 0x70));
    }
  }
  const std::pair<uint8_t, const char*> editor[2][3] = {
      {{0x07, "oct amp wav env  oct amp wav env"},
       {0x07, "1.0 +08 SIN MAX  4.0 +08 SIN MAX "},
       {0x07, "001 008 000 000  007 008 000 000 "}},
      {{0x08, "oct amp wav env  oct amp wav env"},
       {0x08, "1.0 +31 SIN MAX  3.0 +14 SIN MAX "},
       {0x08, "001 01F 000 000  005 00E 000 000 "}}};
  for (int half = 0; half < 2; ++half) {
    for (int r = 0; r < 3; ++r) {
      e.CurrentAttr = editor[half][r].first;
      e.WriteTextAt(half == 0 ? 4 : 44, static_cast<uint8_t>(14 + r), editor[half][r].second);
    }
  }

  std::string differing;
  const bool shown = WaitForScreen([&](const Image& shot) {
    differing.clear();
    for (int row : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
      if (!CellsMatch(shot, e, 0, row, 80)) differing += " " + std::to_string(row);
    }
    if (!CellsMatch(shot, e, 0, 1, 69)) differing += " 1";
    return differing.empty();
  });
  EXPECT_TRUE(shown) << "rows that differ:" << differing;
  Keys({"Escape"});
  EXPECT_EQ(WaitForExit(EventTimeout).first, 0);
}

TEST_F(PlayerWindowTest, KeysDoWhatTheKeyTableSays) {
  temp_.Write("long.qrt", TestSong(6000, 1, 0));  // two minutes
  ASSERT_NO_FATAL_FAILURE(StartPlayer({temp_.File("long.qrt")}, "disk"));
  ASSERT_TRUE(WaitForText(4, 15, "1.0 +08 SIN MAX ", 0x07)) << "no player screen";

  // Right: a second of song per key.
  std::optional<int> before;
  ASSERT_TRUE(WaitForScreen([&](const Image& shot) { return (before = ShownPosition(shot)).has_value(); }));
  const auto seekStart = Clock::now();
  Keys(std::vector<std::string>(20, "Right"));
  std::optional<int> after;
  ASSERT_TRUE(WaitForScreen([&](const Image& shot) {
    after = ShownPosition(shot);
    return after && *after >= *before + 20;
  })) << "before " << *before << ", now " << (after ? *after : -1);
  EXPECT_LT(Clock::now() - seekStart, 19s) << "playing alone would not have got there yet";

  // Left: back to the first frame, and no further.
  Keys(std::vector<std::string>(30, "Left"));
  ASSERT_TRUE(WaitForScreen([&](const Image& shot) {
    after = ShownPosition(shot);
    return after && *after <= 3;
  }));

  // Tab: the oscilloscope with its grey top border (beside the wave graph,
  // which may touch it; the trace may touch the bottom one), then the
  // columns again.
  const PaletteColour grey = TextScreen().ScreenPalette()[ColourMap[7]];
  auto borderShown = [&](const Image& shot) {
    if (shot.rgb.empty()) return false;
    for (int x = 0; x < FrameWidth; ++x) {
      if (x >= 64 && x <= 575) continue;
      if (!(shot.At(x, 136) == grey)) return false;
    }
    return true;
  };
  Keys({"Tab"});
  EXPECT_TRUE(WaitForScreen(borderShown)) << "no oscilloscope";
  Keys({"Tab"});
  EXPECT_TRUE(WaitForText(0, 17, "Frq\xDCWf\xDCVl\xDCPw\xDC" "Co", 0x07)) << "no voice column";

  // i: voice 1 muted, its volume bar (column 7, row 48) gone; i again.
  const PaletteColour blue = TextScreen().ScreenPalette()[ColourMap[1]];
  const PaletteColour black = TextScreen().ScreenPalette()[ColourMap[0]];
  auto volumeBar = [&](const PaletteColour& colour) {
    return [&, colour](const Image& shot) { return !shot.rgb.empty() && shot.At(7 * 8 + 4, 48 * 8 + 4) == colour; };
  };
  ASSERT_TRUE(WaitForScreen(volumeBar(blue)));
  Keys({"i"});
  EXPECT_TRUE(WaitForScreen(volumeBar(black))) << "the mute does not show";
  std::this_thread::sleep_for(500ms);
  Keys({"i"});
  EXPECT_TRUE(WaitForScreen(volumeBar(blue))) << "the voice did not come back";

  // The wave editor: Shift+1 lowers oct of operator 0, q clears half 0, the
  // first e fills it with the generator's bytes, t swaps the halves.
  Keys({"shift+1"});
  EXPECT_TRUE(WaitForText(4, 15, "0.5 +08 SIN MAX  4.0 +08 SIN MAX ", 0x07));
  Keys({"q"});
  EXPECT_TRUE(WaitForText(4, 15, "0.5 +00 SIN MAX  0.5 +00 SIN MAX ", 0x07));
  EXPECT_TRUE(WaitForText(4, 16, "000 000 000 000  000 000 000 000 ", 0x07));
  Keys({"e"});
  EXPECT_TRUE(WaitForText(4, 15, "8.0 +03 SIN RDN  1.0 +60 SIN RUP ", 0x07));
  EXPECT_TRUE(WaitForText(4, 16, "00F 003 000 002  001 03C 000 001 ", 0x07));
  Keys({"t"});
  EXPECT_TRUE(WaitForText(44, 15, "8.0 +03 SIN RDN  1.0 +60 SIN RUP ", 0x08));
  EXPECT_TRUE(WaitForText(4, 15, "1.0 +31 SIN MAX  3.0 +14 SIN MAX ", 0x07));

  Keys({"Escape"});
  auto [code, output] = WaitForExit(EventTimeout);
  EXPECT_EQ(code, 0) << output;

  // The capture: sound, then the muted stretch (all zero, at least 0.3 s),
  // then sound again.
  const std::vector<uint8_t> capture = ReadBytes(temp_.File("capture.raw"));
  const auto firstSound = std::find_if(capture.begin(), capture.end(), [](uint8_t b) { return b != 0; });
  ASSERT_NE(firstSound, capture.end());
  size_t longestSilence = 0, run = 0;
  bool soundAfter = false;
  for (auto it = firstSound; it != capture.end(); ++it) {
    if (*it == 0) {
      ++run;
    } else {
      if (run > longestSilence) longestSilence = run;
      if (run >= 4 * 14400) soundAfter = true;
      run = 0;
    }
  }
  EXPECT_GE(longestSilence, 4u * 14400) << "no muted stretch in the sound";
  EXPECT_TRUE(soundAfter) << "no sound after the mute";
}

TEST_F(PlayerWindowTest, AudioThatCannotOpenIsReportedAndAKeyReturns) {
  temp_.Write("song.qrt", TestSong(500, 1, 0));
  // The disk driver starts, but cannot open its file: the device does not
  // open. (A driver that does not exist already stops SDL's start-up.)
  ASSERT_NO_FATAL_FAILURE(StartPlayer({temp_.File("song.qrt")}, "disk", "/nonexistent-folder/capture.raw"));
  // Where the cursor stood, in the attribute that was set: the top left of
  // the fresh window, white.
  EXPECT_TRUE(WaitForText(0, 0, "?Audio: Couldn't open /nonexistent-folder/capture.raw  ERROR", 0x0F));
  EXPECT_TRUE(WaitForText(0, 1, "..press any key to continue..", 0x0F));
  // The console has the line too, while the window still waits for its key.
  const std::optional<std::string> line = player_->Process().ReadLine(EventTimeout);
  EXPECT_EQ(line.value_or("(none)"), "?Audio: Couldn't open /nonexistent-folder/capture.raw  ERROR");
  Keys({"x"});
  // Nothing was heard: play mode does not report success.
  auto [code, output] = WaitForExit(EventTimeout);
  EXPECT_EQ(code, 1) << output;
}

}  // namespace
}  // namespace playqrt
