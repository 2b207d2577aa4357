#include "textscreen/tests/test_pattern.h"

#include <string>

namespace playqrt {

void DrawTestPattern(TextScreen& screen) {
  screen.CurrentAttr = 0x00;
  screen.ClearScreen();
  // Rows 0-15: background = row; per foreground five cells: a letter, the
  // three shades and the full block.
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      screen.CurrentAttr = static_cast<uint8_t>(bg << 4 | fg);
      screen.WriteTextAt(static_cast<uint8_t>(fg * 5), static_cast<uint8_t>(bg), std::string{char('A' + fg), '\xB0', '\xB1', '\xB2', '\xDB'});
    }
  }
  // Row 17: every box-drawing character and the half blocks, alone.
  screen.CurrentAttr = 0x1E;
  std::string boxes;
  for (int ch = 0xB3; ch <= 0xDF; ++ch) boxes += static_cast<char>(ch);
  screen.WriteTextAt(2, 17, boxes);
  // Rows 19-23: a double box and a single box, and a box with mixed joins.
  screen.CurrentAttr = 0x4F;
  screen.WriteTextAt(2, 19, "\xC9\xCD\xCD\xCB\xCD\xCD\xBB");
  screen.WriteTextAt(2, 20, "\xBA  \xBA  \xBA");
  screen.WriteTextAt(2, 21, "\xCC\xCD\xCD\xCE\xCD\xCD\xB9");
  screen.WriteTextAt(2, 22, "\xC8\xCD\xCD\xCA\xCD\xCD\xBC");
  screen.CurrentAttr = 0x2A;
  screen.WriteTextAt(12, 19, "\xDA\xC4\xC4\xC2\xC4\xC4\xBF");
  screen.WriteTextAt(12, 20, "\xB3  \xB3  \xB3");
  screen.WriteTextAt(12, 21, "\xC3\xC4\xC4\xC5\xC4\xC4\xB4");
  screen.WriteTextAt(12, 22, "\xC0\xC4\xC4\xC1\xC4\xC4\xD9");
  screen.CurrentAttr = 0x70;
  screen.WriteTextAt(22, 19, "\xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7");
  screen.WriteTextAt(22, 20, "\xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6");
  screen.WriteTextAt(22, 21, "\xD4\xCD\xCF\xCD\xBE \xD3\xC4\xD0\xC4\xBD");
  // Rows 25-28: a strip of half-block plots in all colours.
  for (int col = 0; col < 80; ++col) {
    screen.PlotHalfBlock(static_cast<uint8_t>(col), 50, static_cast<uint8_t>(col % 16));
    screen.PlotHalfBlock(static_cast<uint8_t>(col), 51, static_cast<uint8_t>((col / 5) % 16));
    screen.PlotHalfBlock(static_cast<uint8_t>(col), 54, static_cast<uint8_t>(15 - col % 16));
    screen.PlotHalfBlock(static_cast<uint8_t>(col), 57, 9);
  }
  // Rows 30-33: the whole font, 64 glyphs a row.
  screen.CurrentAttr = 0x07;
  for (int ch = 0; ch < 256; ++ch) {
    screen.Cells[(30 + ch / 64) * ScreenColumns + 8 + ch % 64] = MakeCell(static_cast<uint8_t>(ch), 0x07);
  }
  screen.CurrentAttr = 0x0E;
  screen.WriteTextAt(2, 36, "The quick brown fox jumps over the lazy dog. 0123456789");
  screen.WriteTextAt(2, 37, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~  PLAYQRT 80x50");
  screen.CurrentAttr = 0x1F;
  screen.FillRows(44, 3, 0x1F);
  screen.WriteTextAt(2, 45, "A pixel drawn straight into the frame:");
  screen.PresentScreen();
  screen.FrameBuffer[PatternPixelY * FrameWidth + PatternPixelX] = ColourMap[14];
}

}  // namespace playqrt
