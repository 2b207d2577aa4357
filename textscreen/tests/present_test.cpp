// PresentScreen on the frame buffer: what is rasterised, what survives, and
// what reaches the output.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "textscreen/text_screen.h"

namespace playqrt {
namespace {

// Keeps what the screen hands to the window.
class RecordingOutput : public VideoOutput {
 public:
  bool SetMode(bool fullscreen, const Palette& palette) override {
    modes.push_back(fullscreen);
    lastPalette = palette;
    return modeWorks;
  }
  void ShowFrame(const uint8_t* frame) override { shown.emplace_back(frame, frame + FrameBytes); }

  bool modeWorks = true;
  std::vector<bool> modes;
  Palette lastPalette{};
  std::vector<std::vector<uint8_t>> shown;
};

class PresentTest : public ::testing::Test {
 protected:
  PresentTest() { screen->SetScreenMode(false); }

  uint8_t Pixel(int x, int y) const { return screen->FrameBuffer[y * FrameWidth + x]; }

  RecordingOutput output;
  std::unique_ptr<TextScreen> screen = std::make_unique<TextScreen>(&output);
};

TEST_F(PresentTest, ClearScreenInBlueTurnsTheWholeFrameBlue) {
  screen->CurrentAttr = 0x1F;
  screen->ClearScreen();
  screen->PresentScreen();
  ASSERT_EQ(output.shown.size(), 1u);
  for (uint8_t pixel : output.shown[0]) ASSERT_EQ(pixel, 2);
  EXPECT_EQ(screen->ShownCells, screen->Cells);
  EXPECT_EQ(output.lastPalette[2], (PaletteColour{0, 0, 170}));
}

TEST_F(PresentTest, CellsAreDrawnFromTheFontInTheirColours) {
  // Every glyph once, in changing colours, so a wrong bit order, glyph
  // offset or nibble shows.
  for (int ch = 0; ch < 256; ++ch) {
    uint8_t attr = static_cast<uint8_t>((ch * 37 + 11) & 0xFF);
    screen->Cells[(ch / 64) * 80 + 3 + ch % 64] = MakeCell(static_cast<uint8_t>(ch), attr);
  }
  screen->PresentScreen();
  for (int ch = 0; ch < 256; ++ch) {
    uint8_t attr = static_cast<uint8_t>((ch * 37 + 11) & 0xFF);
    int x0 = 8 * (3 + ch % 64), y0 = 8 * (ch / 64);
    for (int k = 0; k < 8; ++k) {
      for (int b = 0; b < 8; ++b) {
        bool set = Font8x8[ch * 8 + k] & (0x80 >> b);
        uint8_t want = set ? ColourMap[attr & 0x0F] : ColourMap[attr >> 4];
        ASSERT_EQ(Pixel(x0 + b, y0 + k), want) << "glyph " << ch << " row " << k << " pixel " << b;
      }
    }
  }
  EXPECT_EQ(output.shown.back(), screen->FrameBuffer);
}

TEST_F(PresentTest, PixelOverAnUnchangedCellSurvivesUntilTheCellChanges) {
  screen->Cells[5 * 80 + 10] = MakeCell('A', 0x07);
  screen->PresentScreen();
  const int x = 8 * 10 + 3, y = 8 * 5 + 2;
  screen->FrameBuffer[y * FrameWidth + x] = ColourMap[12];
  for (int i = 0; i < 3; ++i) screen->PresentScreen();
  EXPECT_EQ(output.shown.back()[y * FrameWidth + x], ColourMap[12]);

  // Changed and changed back before presenting: equal to what is shown, so
  // the cell is not repainted.
  screen->Cells[5 * 80 + 10] = MakeCell('B', 0x07);
  screen->Cells[5 * 80 + 10] = MakeCell('A', 0x07);
  screen->PresentScreen();
  EXPECT_EQ(Pixel(x, y), ColourMap[12]);

  // Any other value repaints all 64 pixels of the cell.
  screen->Cells[5 * 80 + 10] = MakeCell('A', 0x17);
  screen->PresentScreen();
  bool set = Font8x8['A' * 8 + 2] & (0x80 >> 3);
  EXPECT_EQ(Pixel(x, y), set ? ColourMap[7] : ColourMap[1]);
  EXPECT_EQ(output.shown.back()[y * FrameWidth + x], Pixel(x, y));
}

TEST_F(PresentTest, ToggledModeShowsTheSameWholeFrame) {
  screen->WriteTextAt(0, 0, "still here");
  screen->PresentScreen();
  EXPECT_TRUE(screen->SetScreenMode(true));
  EXPECT_TRUE(screen->Fullscreen);
  screen->PresentScreen();
  EXPECT_TRUE(screen->SetScreenMode(true));
  EXPECT_FALSE(screen->Fullscreen);
  screen->PresentScreen();
  EXPECT_EQ(output.modes, (std::vector<bool>{false, true, false}));
  ASSERT_EQ(output.shown.size(), 3u);
  EXPECT_EQ(output.shown[1], output.shown[0]);
  EXPECT_EQ(output.shown[2], output.shown[0]);
}

TEST_F(PresentTest, NoSurfaceIsNeverShownTo) {
  output.modeWorks = false;
  EXPECT_FALSE(screen->SetScreenMode(true));
  EXPECT_FALSE(screen->HasSurface());
  screen->WriteTextAt(0, 0, "x");
  screen->PresentScreen();
  EXPECT_TRUE(output.shown.empty());
  // The frame still records the cells, so the next good mode shows them.
  EXPECT_EQ(screen->ShownCells, screen->Cells);
  output.modeWorks = true;
  EXPECT_TRUE(screen->SetScreenMode(true));
  screen->PresentScreen();
  ASSERT_EQ(output.shown.size(), 1u);
  EXPECT_EQ(output.shown[0], screen->FrameBuffer);

  auto alone = std::make_unique<TextScreen>();  // no output at all
  EXPECT_FALSE(alone->SetScreenMode(false));
  alone->WriteText("y");
  alone->PresentScreen();
  EXPECT_EQ(alone->ShownCells, alone->Cells);
}

TEST(CopyFrame, HonoursThePitchOfTheSurface) {
  std::vector<uint8_t> frame(FrameBytes);
  for (int i = 0; i < FrameBytes; ++i) frame[i] = static_cast<uint8_t>(i * 31 + i / 640);
  for (int pitch : {640, 656}) {
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * FrameHeight, 0xEE);
    CopyFrame(frame.data(), pixels.data(), pitch);
    for (int y = 0; y < FrameHeight; ++y) {
      for (int x = 0; x < pitch; ++x) {
        uint8_t want = x < FrameWidth ? frame[y * FrameWidth + x] : 0xEE;
        ASSERT_EQ(pixels[y * pitch + x], want) << pitch << ": " << x << "," << y;
      }
    }
  }
}

// A surface that SDL does not enlarge itself gets every pixel as a square;
// padding at the end of each row stays untouched.
TEST(CopyFrame, ScaledPixelsAreSquares) {
  std::vector<uint8_t> frame(FrameBytes);
  for (int i = 0; i < FrameBytes; ++i) frame[i] = static_cast<uint8_t>(i * 31 + i / 640);
  for (int scale : {2, 3}) {
    const int pitch = FrameWidth * scale + 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * FrameHeight * scale, 0xEE);
    CopyFrameScaled(frame.data(), pixels.data(), pitch, scale);
    for (int y = 0; y < FrameHeight * scale; ++y) {
      for (int x = 0; x < pitch; ++x) {
        uint8_t want = x < FrameWidth * scale ? frame[(y / scale) * FrameWidth + x / scale] : 0xEE;
        ASSERT_EQ(pixels[static_cast<size_t>(y) * pitch + x], want) << scale << ": " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace playqrt
