#include "player/player_screen.h"

#include <gtest/gtest.h>

#include <memory>

#include "player/tests/screen_text.h"
#include "synth/synth.h"

namespace playqrt {
namespace {

constexpr VoiceFrame Frame(uint16_t pitch, uint8_t pulseWidth, uint8_t control, uint8_t volume, uint8_t smoothing) {
  return VoiceFrame{{static_cast<uint8_t>(pitch), static_cast<uint8_t>(pitch >> 8), pulseWidth, control, volume,
                     smoothing}};
}

TEST(PlayerScreen, VoiceLineOfANoiseVoice) {
  TextScreen screen;
  // Left level code 2, right 0, noise, octave 4, note index 5: pitch 0x45A.
  const VoiceFrame frame = Frame(0x8000 | 0x0800 | 0x045A, 0x40, 0x41, 200, 0x80);
  DrawVoiceLine(screen, 2, frame);
  const int row = 9;
  EXPECT_EQ(CellText(screen, 0, row, 17), "3F-4<45A]41C84080");
  const uint8_t attrs[17] = {0x70, 0x7F, 0x7F, 0x7F, 0x70, 0x70, 0x70, 0x70, 0x70,
                             0x70, 0x70, 0x71, 0x71, 0x72, 0x72, 0x74, 0x74};
  for (int col = 0; col < 17; ++col) EXPECT_EQ(CellAttr(screen, col, row), attrs[col]) << col;
  // Volume 200 reaches 50 cells, pulse width 64 16 cells, inverted
  // smoothing 127 31 cells.
  EXPECT_EQ(CellText(screen, 17, row, 63), std::string(63, '-'));
  for (int j = 0; j < 63; ++j) {
    const uint8_t want = j < 16 ? 0x7F : j < 31 ? 0x7D : j < 50 ? 0x79 : 0x70;
    EXPECT_EQ(CellAttr(screen, 17 + j, row), want) << j;
  }
}

TEST(PlayerScreen, SilentVoiceAndLevelBarEnds) {
  TextScreen screen;
  // Volume 0: "===" whatever the pitch; levels off on both sides.
  DrawVoiceLine(screen, 0, Frame(0xF123, 0, 0x10, 0, 255));
  EXPECT_EQ(CellText(screen, 0, 7, 17), "1=== 123 100000FF");
  EXPECT_EQ(CellAttr(screen, 1, 7), 0x70);
  for (int j = 0; j < 63; ++j) EXPECT_EQ(CellAttr(screen, 17 + j, 7), 0x70) << "smoothing 255 adds no red";
  // Volume 252 fills the bar with blue, smoothing 0 with red.
  EXPECT_EQ(LevelBarAttr(Frame(0, 0, 0, 252, 0), 62), 0x78 + 5);
  EXPECT_EQ(LevelBarAttr(Frame(0, 0, 0, 251, 255), 62), 0x70);
  EXPECT_EQ(LevelBarAttr(Frame(0, 255, 0, 0, 255), 62), 0x78 + 2);
}

TEST(PlayerScreen, VoiceColumnsWideAndNarrow) {
  const VoiceFrame frame = Frame(0x0325, 0, 0x41, 100, 255);  // D-3 (note index 2), volume 100
  Voice voice;
  voice.volume = 100;      // 12 rows
  voice.pulseWidth = 17;   // 2 rows
  voice.smoothing = 255;   // no rows
  {
    TextScreen screen;
    const PlayerLayout layout = MakePlayerLayout(3);
    EXPECT_EQ(layout.ColumnWidth, 26);
    screen.Cells[40 * 80 + 33] = MakeCell('x', 0x07);
    DrawVoiceColumn(screen, layout, 1, frame, voice);
    EXPECT_EQ(CellText(screen, 26, 17, 15), "Frq\xDCWf\xDCVl\xDCPw\xDC" "Co");
    EXPECT_EQ(CellText(screen, 26, 48, 6), "D-3 41");
    EXPECT_EQ(CellAttr(screen, 26, 48), 0x07);
    // Volume bar under "Vl" (column 26 + 7), 12 rows: rows 37 to 48.
    EXPECT_EQ(CellAttr(screen, 33, 48) >> 4, 1);
    EXPECT_EQ(CellAttr(screen, 34, 37) >> 4, 1);
    EXPECT_EQ(CellAttr(screen, 33, 36) >> 4, 0);
    EXPECT_EQ(screen.Cells[40 * 80 + 33], MakeCell('x', 0x17)) << "the bar keeps character and foreground";
    EXPECT_EQ(CellAttr(screen, 36, 47) >> 4, 2);
    EXPECT_EQ(CellAttr(screen, 36, 46) >> 4, 0);
    EXPECT_EQ(CellAttr(screen, 39, 48) >> 4, 0);
  }
  {
    TextScreen screen;
    const PlayerLayout layout = MakePlayerLayout(8);
    EXPECT_EQ(layout.ColumnWidth, 10);
    DrawVoiceColumn(screen, layout, 7, Frame(0x0310, 0, 0x41, 30, 255), voice);
    EXPECT_EQ(CellText(screen, 70, 17, 10), "FqWfVlPwCo");
    EXPECT_EQ(CellText(screen, 70, 48, 4), "C341");  // C# as the letter C
    EXPECT_EQ(CellAttr(screen, 70, 48), 0x08);
    DrawVoiceColumn(screen, layout, 7, Frame(0x0310, 0, 0x41, 0, 255), voice);
    EXPECT_EQ(CellText(screen, 70, 48, 4), "==41");
  }
}

TEST(PlayerScreen, SetUpWritesBannerSongLineAndFrameRows) {
  TextScreen screen;
  Song song;
  song.FrameRate = 50;
  song.VoiceCount = 7;
  SetUpPlayerScreen(screen, "tune.qrt", song, 48000);
  EXPECT_EQ(CellText(screen, 0, 0, 2), "\xDB\xDB");
  EXPECT_EQ(CellAttr(screen, 0, 0), 0x0F);
  const std::string line = "Playing tune.qrt at 50hz on Kalvio7 (48khz)";
  EXPECT_EQ(CellText(screen, 0, 1, static_cast<int>(line.size())), line);
  EXPECT_EQ(CellAttr(screen, 0, 1), 0x07);
  EXPECT_EQ(CellText(screen, 79, 3, 1), "\xDC");
  EXPECT_EQ(CellAttr(screen, 79, 3), 0x09);
  EXPECT_EQ(CellText(screen, 0, 5, 1), "\xDF");
  EXPECT_EQ(CellAttr(screen, 0, 6), 0x0F);
  EXPECT_EQ(CellText(screen, 40, 14, 1), "\xDF") << "the lower frame row under seven voices";
  EXPECT_EQ(screen.CursorRow, 2);
}

TEST(PlayerScreen, MarqueeMovesEveryThirdPassAndFadesAtTheEdges) {
  TextScreen screen;
  PlayerScreenState state;
  const std::string info = "ABC";
  auto steps = [&](int n) {
    for (int i = 0; i < 3 * n; ++i) AdvanceMarquee(screen, state, info);
  };
  AdvanceMarquee(screen, state, info);
  AdvanceMarquee(screen, state, info);
  EXPECT_EQ(state.MarqueePos, 0u);
  EXPECT_EQ(CellAttr(screen, 40, 4), 0x00) << "nothing moves before the third pass";
  AdvanceMarquee(screen, state, info);
  EXPECT_EQ(CellText(screen, 79, 4, 1), "A");
  EXPECT_EQ(CellAttr(screen, 79, 4), 0x18);
  EXPECT_EQ(CellAttr(screen, 40, 4), 0x1F) << "the first step turns the row blue";
  steps(2);
  // The last character never enters; a blank blue cell follows.
  EXPECT_EQ(CellText(screen, 77, 4, 3), std::string("AB\0", 3));
  EXPECT_EQ(CellAttr(screen, 77, 4), 0x17);
  EXPECT_EQ(CellAttr(screen, 78, 4), 0x18);
  EXPECT_EQ(CellAttr(screen, 79, 4), 0x10);
  steps(71);  // 'A' is now at column 6: white on blue
  EXPECT_EQ(CellText(screen, 6, 4, 2), "AB");
  EXPECT_EQ(CellAttr(screen, 6, 4), 0x1F);
  EXPECT_EQ(CellAttr(screen, 5, 4), 0x17);
  steps(6);
  EXPECT_EQ(CellText(screen, 0, 4, 1), "A");
  EXPECT_EQ(CellAttr(screen, 0, 4), 0x18);
  // After the text and 80 blank steps it starts again.
  steps(80 - 79 + 2);
  EXPECT_EQ(state.MarqueePos, 1u);
  EXPECT_EQ(CellText(screen, 79, 4, 1), "A");
}

TEST(PlayerScreen, MarqueeOfTheLongestInfoText) {
  TextScreen screen;
  PlayerScreenState state;
  std::string info(65535, 'x');
  info[65533] = 'Y';
  info[0] = 'Z';
  state.MarqueeTick = 2;
  state.MarqueePos = 65533;
  AdvanceMarquee(screen, state, info);
  EXPECT_EQ(CellText(screen, 79, 4, 1), "Y");
  // 80 blank steps follow, then the text starts again with its first
  // character (a 16-bit counter would wrap to 0 before that).
  for (int step = 0; step < 81; ++step) {
    state.MarqueeTick = 2;
    AdvanceMarquee(screen, state, info);
  }
  EXPECT_EQ(state.MarqueePos, 1u);
  EXPECT_EQ(CellText(screen, 79, 4, 1), "Z");
}

TEST(PlayerScreen, ColumnViewKeepsAHistoryOfRow48) {
  TextScreen screen;
  PlayerScreenState state;
  screen.WriteTextAt(0, 48, "C-4 41");
  screen.Cells[30 * 80 + 5] = MakeCell('x', 0x17);  // a bar cell
  state.ShownPos = 2;  // more than ScrollStep (1) frames since the last scroll
  FinishColumnView(screen, state);
  EXPECT_EQ(state.LastScrollPos, 2u);
  EXPECT_EQ(CellText(screen, 0, 47, 6), "C-4 41");
  EXPECT_EQ(CellText(screen, 0, 48, 6), "C-4 41") << "row 48 keeps its text";
  EXPECT_EQ(CellAttr(screen, 5, 29), 0x07) << "scrolled up, background cleared";
  // Grey lines: the lower half of row 17, the upper half of row 49.
  EXPECT_EQ(screen.Cells[17 * 80], MakeCell(0xDF, 0x70));
  EXPECT_EQ(screen.Cells[49 * 80 + 79], MakeCell(0xDF, 0x07));

  screen.WriteTextAt(0, 48, "D-4 41");
  state.ShownPos = 3;  // one frame: no scroll
  FinishColumnView(screen, state);
  EXPECT_EQ(CellText(screen, 0, 47, 6), "C-4 41");
  state.ShownPos = 1;  // backwards: the signed difference is negative
  FinishColumnView(screen, state);
  EXPECT_EQ(CellText(screen, 0, 47, 6), "C-4 41");
  state.ShownPos = 5;
  FinishColumnView(screen, state);
  EXPECT_EQ(CellText(screen, 0, 46, 6), "C-4 41");
  EXPECT_EQ(CellText(screen, 0, 47, 6), "D-4 41");
}

TEST(PlayerScreen, OscilloscopeGrowsItsDivisorAndDrawsTheWave) {
  TextScreen screen;
  PlayerScreenState state;
  auto snapshot = std::make_unique<DisplaySnapshot>();
  snapshot->ScopeLength = 1280;  // every second sample is shown
  snapshot->ScopeBuffer[0] = 200;    // x 0: beyond 127, divisor grows, drawn on the centre line
  snapshot->ScopeBuffer[2] = 200;    // x 1: 100 with divisor 2, yellow
  snapshot->ScopeBuffer[4] = -250;   // x 2: -125, red
  snapshot->ScopeBuffer[6] = 60;     // x 3: 30, green
  WaveSlot wave{};
  wave.fill(128);
  wave[0] = 255;
  screen.Cells[20 * 80] = MakeCell('A', 0x07);
  DrawOscilloscope(screen, state, *snapshot, wave);
  EXPECT_EQ(state.ScopeDivisor, 2);
  EXPECT_EQ(screen.Cells[20 * 80], 0) << "the view rows are blanked";
  auto pixel = [&](int x, int y) { return screen.FrameBuffer[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(pixel(0, 264), ColourMap[10]);
  EXPECT_EQ(pixel(1, 164), ColourMap[14]);
  EXPECT_EQ(pixel(2, 389), ColourMap[12]);
  EXPECT_EQ(pixel(3, 234), ColourMap[10]);
  EXPECT_EQ(pixel(4, 264), ColourMap[10]);
  for (int x : {0, 320, 639}) {
    EXPECT_EQ(pixel(x, 136), ColourMap[7]);
    EXPECT_EQ(pixel(x, 391), ColourMap[7]);
  }
  EXPECT_EQ(pixel(64, 136), ColourMap[12]) << "wave sample 255 at the top";
  EXPECT_EQ(pixel(65, 263), ColourMap[12]) << "128 is the zero level";
  EXPECT_EQ(pixel(63, 263), 0);
  EXPECT_EQ(pixel(576, 263), 0);
}

}  // namespace
}  // namespace playqrt
