// The palette's check values and the properties the screens rely on in the font.
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

#include "textscreen/font8x8.h"
#include "textscreen/palette.h"
#include "textscreen/sdl_video_output.h"

namespace playqrt {
namespace {

TEST(Palette, IsTheThreeThreeTwoCube) {
  Palette palette = BuildPalette();
  EXPECT_EQ(palette[100], (PaletteColour{109, 36, 0}));
  EXPECT_EQ(palette[73], (PaletteColour{72, 72, 85}));
  EXPECT_EQ(palette[0], (PaletteColour{0, 0, 0}));
  EXPECT_EQ(palette[255], (PaletteColour{255, 255, 255}));
  const uint8_t levels[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(palette[i], (PaletteColour{levels[i >> 5], levels[(i >> 2) & 7], static_cast<uint8_t>((i & 3) * 85)}));
  }
}

TEST(Palette, TextColoursGiveTheirTableColours) {
  const PaletteColour want[16] = {{0, 0, 0},     {0, 0, 170},     {0, 145, 0},   {0, 145, 170},
                                  {145, 0, 0},   {145, 0, 170},   {145, 145, 0}, {182, 182, 170},
                                  {109, 109, 85}, {0, 0, 255},    {0, 255, 0},   {0, 255, 255},
                                  {255, 0, 0},   {255, 0, 255},   {255, 255, 0}, {255, 255, 255}};
  Palette palette = BuildPalette();
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(palette[ColourMap[colour]], want[colour]) << colour;
}

const uint8_t* Glyph(int ch) { return Font8x8.data() + ch * 8; }

int SetBits(int ch) {
  int n = 0;
  for (int k = 0; k < 8; ++k) n += std::popcount(Glyph(ch)[k]);
  return n;
}

TEST(Font, BlanksShadesAndBlocks) {
  for (int ch : {0, 32, 255}) EXPECT_EQ(SetBits(ch), 0) << ch;
  EXPECT_LT(SetBits(0xB0), SetBits(0xB1));
  EXPECT_LT(SetBits(0xB1), SetBits(0xB2));
  EXPECT_LT(SetBits(0xB2), 64);
  EXPECT_EQ(SetBits(0xB1), 32);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(Glyph(0xDB)[k], 0xFF);
    EXPECT_EQ(Glyph(0xDC)[k], k < 4 ? 0x00 : 0xFF);
    EXPECT_EQ(Glyph(0xDF)[k], k < 4 ? 0xFF : 0x00);
    EXPECT_EQ(Glyph(0xDD)[k], 0xF0);
    EXPECT_EQ(Glyph(0xDE)[k], 0x0F);
  }
}

TEST(Font, BoxDrawingMeetsTheEdgesItsCodeNames) {
  // Up, down, left, right for code page 437 codes 0xB3..0xDA: 1 single, 2 double.
  const std::string arms[40] = {
      "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",  // │┤╡╢╖╕╣║╗╝
      "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",  // ╜╛┐└┴┬├─┼╞
      "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",  // ╟╚╔╩╦╠═╬╧╨
      "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101"};  // ╤╥╙╘╒╓╫╪┘┌
  for (int i = 0; i < 40; ++i) {
    const uint8_t* g = Glyph(0xB3 + i);
    int leftColumn = 0, rightColumn = 0;
    for (int k = 0; k < 8; ++k) {
      leftColumn |= ((g[k] >> 7) & 1) << (7 - k);
      rightColumn |= (g[k] & 1) << (7 - k);
    }
    // A single line is one run of set pixels across the edge, a double line two.
    auto runs = [](int bits) {
      int count = 0;
      for (int b = 0; b < 8; ++b) count += ((bits >> b) & 1) && !((bits >> (b + 1)) & 1);
      return count;
    };
    std::string got = {char('0' + runs(g[0])), char('0' + runs(g[7])), char('0' + runs(leftColumn)),
                       char('0' + runs(rightColumn))};
    EXPECT_EQ(got, arms[i]) << "code " << std::hex << 0xB3 + i;
  }
}

TEST(Font, PrintableAsciiGlyphsAreDrawnAndDistinct) {
  std::set<std::string> seen;
  for (int ch = 33; ch < 127; ++ch) {
    EXPECT_GT(SetBits(ch), 2) << char(ch);
    EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<const char*>(Glyph(ch)), 8)).second) << char(ch);
  }
  // Letters are drawn with a blank right-hand column, so text stays readable.
  for (int ch : std::string("AZaz09")) {
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Glyph(ch)[k] & 1, 0) << char(ch);
  }
}

// Within 90 % of each side: 1280x800 at 2x would cover a 1280x800 desktop,
// panels and all; 1423x889 is the smallest desktop with room for it.
TEST(WindowScale, LargestWholeMultipleWithinNinetyPercent) {
  const int cases[][3] = {{1920, 1080, 2}, {1280, 800, 1}, {1423, 889, 2}, {1422, 889, 1}, {1423, 888, 1},
                          {1024, 768, 1},  {2560, 1440, 3}, {3840, 2160, 4}, {640, 400, 1},  {320, 200, 1},
                          {0, 0, 1}};
  for (auto [w, h, scale] : cases) EXPECT_EQ(WindowScale(w, h), scale) << w << "x" << h;
}

}  // namespace
}  // namespace playqrt
