/*
 * Draws each part of the player screen by writing 16-bit TextScreen cells: the character in the
 * low byte, the attribute above it, and the background colour in the top four bits. The
 * oscilloscope instead writes palette indices, through ColourMap, into the frame buffer.
 * PlayerScreenState carries the marquee, scroll and scope range from one call to the next.
 * PresentWithPlayTime divides a pass: whatever is written before it is presented, while
 * FinishColumnView and DrawOscilloscope work afterwards.
 */
#include "player/player_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "player/banner_text.h"
#include "player/player_text.h"
#include "player/wave_editor.h"

namespace playqrt {
namespace {

constexpr uint8_t LowerHalfBlock = 0xDC;
constexpr uint8_t UpperHalfBlock = 0xDF;
constexpr std::string_view LeftLevelMarks = "[(< ";
constexpr std::string_view RightLevelMarks = "])> ";
// The 63 cells from column 17 reach column 79, the screen's last column.
constexpr int LevelBarColumn = 17;
constexpr int LevelBarCells = 63;
// Oscilloscope colours by (|sample| / 16) & 7: green, then yellow and red
// near full range.
constexpr std::array<uint8_t, 8> ScopeColours = {10, 10, 10, 10, 10, 14, 14, 12};

void FillRow(TextScreen& screen, int row, uint8_t ch, uint8_t attr) {
  std::fill_n(screen.Cells.begin() + row * ScreenColumns, ScreenColumns, MakeCell(ch, attr));
}

uint16_t& CellAt(TextScreen& screen, int col, int row) { return screen.Cells[row * ScreenColumns + col]; }

// Keeps the character in the low byte and replaces only the attribute.
void SetAttr(TextScreen& screen, int col, int row, uint8_t attr) {
  uint16_t& cell = CellAt(screen, col, row);
  cell = MakeCell(static_cast<uint8_t>(cell & 0xFF), attr);
}

// A bar growing up from row 48, height value / 8, painted as background.
void DrawBar(TextScreen& screen, int col, uint8_t value, uint8_t colour) {
  // Value 255 gives height 31 (rows 48 up to 18); values below 8 draw nothing.
  const int height = value / 8;
  for (int row = NoteRow; row > NoteRow - height; --row) {
    // Each bar is two cells wide, cut off at column 80.
    for (int c = col; c < col + 2 && c < ScreenColumns; ++c) {
      uint16_t& cell = CellAt(screen, c, row);
      // Keeps the low 12 bits (character and foreground) and sets only the background nibble.
      cell = static_cast<uint16_t>((cell & 0x0FFF) | colour << 12);
    }
  }
}

// The note index is in bits 4-7 of the pitch word and the octave in bits 8-10.
unsigned NoteIndex(uint16_t pitch) { return (pitch >> 4) & 15; }
int Octave(uint16_t pitch) { return (pitch >> 8) & 7; }

void PutPixel(TextScreen& screen, int x, int y, uint8_t colour) {
  screen.FrameBuffer[static_cast<size_t>(y) * FrameWidth + static_cast<size_t>(x)] = ColourMap[colour];
}

}  // namespace

PlayerLayout MakePlayerLayout(unsigned voiceCount) {
  // The clamp keeps the division by voiceCount away from zero. For example, 3 voices give wide
  // columns 26 wide with bars at 7 and spacing 3; 6 voices give narrow columns 13 wide with bars
  // at 4 and spacing 2.
  voiceCount = std::clamp(voiceCount, 1u, 8u);
  const bool wide = voiceCount <= 4;
  return {wide, static_cast<int>(80 / voiceCount), 3 * wide + 4, wide + 2};
}

void SetUpPlayerScreen(TextScreen& screen, std::string_view shownName, const Song& song, uint32_t sampleRate) {
  screen.CurrentAttr = 0x07;
  screen.ClearScreen();
  screen.CurrentAttr = 0x0F;
  screen.WriteText(BannerText());  // 80 characters: the cursor moves on to row 1
  screen.CurrentAttr = 0x07;
  screen.WriteLine(SongLine(shownName, song.FrameRate, song.VoiceCount, sampleRate));
  FillRow(screen, 3, LowerHalfBlock, 0x09);
  FillRow(screen, 5, UpperHalfBlock, 0x09);
  FillRow(screen, 6, LowerHalfBlock, 0x0F);
  // The bottom frame row follows the last voice line; with 4 voices it is row 11.
  FillRow(screen, FirstVoiceRow + song.VoiceCount, UpperHalfBlock, 0x0F);
}

void DrawScrollStepMarker(TextScreen& screen, uint8_t scrollStep, bool pulseFold) {
  screen.SetCursor(0, 0);
  screen.CurrentAttr = pulseFold ? 0xF8 : 0xF0;
  // The uint8_t cast wraps: a scrollStep of 255 shows 00.
  screen.WriteText(FormatHex2(static_cast<uint8_t>(scrollStep + 1)));
}

void AdvanceMarquee(TextScreen& screen, PlayerScreenState& state, std::string_view infoText) {
  // Two calls out of every three return here; the third resets the tick and steps once.
  if (++state.MarqueeTick < 3) return;
  state.MarqueeTick = 0;
  const uint32_t infoLength = static_cast<uint32_t>(infoText.size());
  // MarqueePos runs from 1 to infoLength + 79, then restarts at 1. For a 20-character text,
  // positions 20 to 99 feed blank cells, 80 steps, before it restarts.
  if (++state.MarqueePos >= infoLength + 80) state.MarqueePos = 1;
  screen.CurrentAttr = 0x1F;
  screen.ShiftRowLeft(MarqueeRow);
  // The text fades in at the right and out at the left.
  for (int col : {0, 1, 78}) SetAttr(screen, col, MarqueeRow, 0x18);
  for (int col : {2, 3, 4, 5, 74, 75, 76, 77}) SetAttr(screen, col, MarqueeRow, 0x17);
  uint16_t& entering = CellAt(screen, 79, MarqueeRow);
  // A blank cell on background 1 enters unless a character of the text is still due.
  entering = MakeCell(0, 0x10);
  if (state.MarqueePos < infoLength) {
    entering = MakeCell(static_cast<uint8_t>(infoText[state.MarqueePos - 1]), 0x18);
  }
}

void DrawPosition(TextScreen& screen, uint32_t shownPos, uint32_t frameCount, uint16_t frameRate) {
  screen.CurrentAttr = 0x07;
  // Integer division drops part-seconds: position 3000 at 50 frames per second shows as 60
  // seconds.
  screen.WriteTextAt(69, SongLineRow, FormatTime(shownPos / frameRate) + "/" + FormatTime(frameCount / frameRate));
}

uint8_t LevelBarAttr(const VoiceFrame& frame, int j) {
  int bits = 0;
  if (frame.Volume() / 4 > j) bits |= 1;
  if (frame.PulseWidth() / 4 > j) bits |= 2;
  if ((255 - frame.Smoothing()) / 4 > j) bits |= 4;
  // With volume 100, pulse width 40 and smoothing 255: cell 5 has bits 1|2 and gets 0x7B, cell 20
  // gets 0x79, and cell 30 gets 0x70.
  return static_cast<uint8_t>(bits ? 0x78 + bits : 0x70);
}

void DrawVoiceLine(TextScreen& screen, int v, const VoiceFrame& frame) {
  const uint16_t pitch = frame.PitchWord();
  const auto write = [&](uint8_t attr, std::string_view text) {
    screen.CurrentAttr = attr;
    screen.WriteText(text);
  };
  screen.SetCursor(0, static_cast<uint8_t>(FirstVoiceRow + v));
  write(0x70, NumberText(v + 1));
  const std::string note =
      frame.Volume() != 0 ? std::string(NoteName(NoteIndex(pitch))) + NumberText(Octave(pitch)) : "===";
  write((pitch & 0x800) ? 0x7F : 0x70, note);
  // A 16-bit pitch shifted right by 14, like bits 12-13 masked with 3, can only index 0 to 3 of
  // the four marks.
  write(0x70, std::string(1, LeftLevelMarks[pitch >> 14]));
  write(0x70, FormatHex3(pitch & 0x7FF));
  write(0x70, std::string(1, RightLevelMarks[(pitch >> 12) & 3]));
  write(0x70, FormatHex2(frame.Control()));
  write(0x71, FormatHex2(frame.Volume()));
  write(0x72, FormatHex2(frame.PulseWidth()));
  write(0x74, FormatHex2(frame.Smoothing()));
  const int row = FirstVoiceRow + v;
  // Voice rows past the last screen row get no level bar.
  if (row >= ScreenRows) return;
  for (int j = 0; j < LevelBarCells; ++j) CellAt(screen, LevelBarColumn + j, row) = MakeCell('-', LevelBarAttr(frame, j));
}

void DrawVoiceColumn(TextScreen& screen, const PlayerLayout& layout, int v, const VoiceFrame& frame,
                     const Voice& voice) {
  // For example, with 6 voices (width 13), voice 2 starts at column 26.
  const int x0 = layout.ColumnWidth * v;
  const bool wide = layout.WideColumns;
  const std::string gap = wide ? "\xDC" : "";
  screen.CurrentAttr = 0x07;
  // Wide columns show "Frq" with 0xDC separators between the labels; narrow ones run "FqWfVlPwCo"
  // together.
  screen.WriteTextAt(static_cast<uint8_t>(x0), ViewFirstRow,
                     std::string("F") + (wide ? "r" : "") + "q" + gap + "Wf" + gap + "Vl" + gap + "Pw" + gap + "Co");

  const uint16_t pitch = frame.PitchWord();
  std::string note;
  if (frame.Volume() == 0) {
    note = wide ? "===" : "==";
  } else {
    note = wide ? std::string(NoteName(NoteIndex(pitch))) : std::string(1, NoteLetter(NoteIndex(pitch)));
    note += NumberText(Octave(pitch));
  }
  // Below 48 the note is drawn dark, below 128 grey, and otherwise bright white.
  screen.CurrentAttr = frame.Volume() < 48 ? 0x08 : frame.Volume() < 128 ? 0x07 : 0x0F;
  screen.WriteTextAt(static_cast<uint8_t>(x0), NoteRow, note + (wide ? " " : "") + FormatHex2(frame.Control()));

  // In wide columns the bars stand at x0+7, x0+10 and x0+13, each two cells wide. Smoothing is
  // inverted, so less smoothing draws a taller bar.
  const int bars = x0 + layout.BarOffset;
  DrawBar(screen, bars, voice.volume, 1);
  DrawBar(screen, bars + layout.BarSpacing, voice.pulseWidth, 2);
  DrawBar(screen, bars + 2 * layout.BarSpacing, static_cast<uint8_t>(255 - voice.smoothing), 4);
}

void DrawWaveEditor(TextScreen& screen, const CustomWave& wave, int editHalf) {
  const std::array<uint8_t, 16> bytes = WaveBytes(wave);
  for (int half = 0; half < 2; ++half) {
    screen.CurrentAttr = editHalf == half ? 0x07 : 0x08;
    const uint8_t col = half == 0 ? 4 : 44;
    screen.WriteTextAt(col, 14, OperatorHeader);
    screen.WriteTextAt(col, 15, OperatorLine(bytes, half, 0) + " " + OperatorLine(bytes, half, 1));
    screen.WriteTextAt(col, 16, OperatorHexLine(bytes, half, 0) + " " + OperatorHexLine(bytes, half, 1));
  }
  screen.CurrentAttr = 0x07;
}

void PresentWithPlayTime(TextScreen& screen, uint32_t playTime) {
  screen.CurrentAttr = 0x07;
  screen.WriteTextAt(74, PlayTimeRow, " " + FormatTime(playTime / PlayTimeUnitsPerSecond));
  screen.PresentScreen();
  // The six cells from column 74 hold the time only for the present, so later passes and draws
  // never find it in the cells.
  screen.WriteTextAt(74, PlayTimeRow, "      ");
}

void FinishColumnView(TextScreen& screen, PlayerScreenState& state) {
  for (uint8_t col = 0; col < ScreenColumns; ++col) {
    // Half-block rows 35 and 98 are the lower half of row 17 and the upper half of row 49.
    screen.PlotHalfBlock(col, 2 * ViewFirstRow + 1, 7);
    screen.PlotHalfBlock(col, 2 * PlayTimeRow, 7);
  }
  // Rows 18 to 48 are exactly the reach of the tallest bar (31 rows up from row 48), so every bar
  // is removed.
  screen.ClearBackground(ViewFirstRow + 1, NoteRow - ViewFirstRow);
  // The signed difference is negative after a move back, so no scroll happens then. For example,
  // with ScrollStep 1 and LastScrollPos 100, ShownPos 102 scrolls, while 101 does not.
  if (static_cast<int32_t>(state.ShownPos - state.LastScrollPos) > state.ScrollStep) {
    state.LastScrollPos = state.ShownPos;
    // The scroll starts at row 19, so the labels in row 17 stay in place.
    screen.ScrollRowsUp(ViewFirstRow + 2, NoteRow - ViewFirstRow - 1);
  }
}

void BlankViewArea(TextScreen& screen) { screen.FillRows(ViewFirstRow, ViewRowCount, 0); }

void ClearScopePixels(TextScreen& screen) {
  std::fill(screen.FrameBuffer.begin() + ScopeTopPixelRow * FrameWidth,
            screen.FrameBuffer.begin() + (ScopeBottomPixelRow + 1) * FrameWidth, uint8_t{0});
}

void DrawOscilloscope(TextScreen& screen, PlayerScreenState& state, const DisplaySnapshot& snapshot,
                      const WaveSlot& wave) {
  BlankViewArea(screen);
  ClearScopePixels(screen);
  for (int x = 0; x < FrameWidth; ++x) {
    // Because x stays below FrameWidth, i stays below ScopeLength; the middle column reads from
    // the middle of the buffer.
    const uint32_t i = static_cast<uint32_t>(x) * snapshot.ScopeLength / FrameWidth;
    int v = snapshot.ScopeBuffer[i] / state.ScopeDivisor;
    // An overflow raises the divisor by one and draws that sample at the centre line. For example,
    // sample 300 with divisor 2 gives 150, so the divisor becomes 3 and later 300s draw at row
    // 164.
    if (std::abs(v) > 127) {
      ++state.ScopeDivisor;
      v = 0;
    }
    PutPixel(screen, x, ScopeTopPixelRow, 7);
    PutPixel(screen, x, ScopeBottomPixelRow, 7);
    // v stays within -127 to 127, so the point lands on rows 137 to 391. |v| 100 picks colour 14,
    // and |v| 127 picks colour 12.
    PutPixel(screen, x, ScopeCentrePixelRow - v, ScopeColours[(std::abs(v) / 16) & 7]);
    // Columns 64 to 575 graph slot samples 0 to 511, each drawn that many rows above the bottom
    // border.
    if (x >= 64 && x <= 575) PutPixel(screen, x, ScopeBottomPixelRow - wave[x - 64], 12);
  }
}

}  // namespace playqrt
