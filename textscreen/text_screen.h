#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textscreen/font8x8.h"
#include "textscreen/palette.h"
#include "textscreen/video_output.h"

namespace playqrt {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 50;
inline constexpr int CellCount = ScreenColumns * ScreenRows;

// A cell: character code in the low byte, attribute in the high byte
// (foreground colour in its low nibble, background in its high nibble).
inline constexpr uint16_t MakeCell(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(attr << 8 | ch); }

// The 80x50 character screen every interactive screen draws through. Callers
// write cells (through the operations or straight into Cells), may put pixels
// straight into FrameBuffer, and call PresentScreen, which turns only the cells
// that changed into pixels and shows the whole frame.
//
// Writes that fall outside the 80x50 cells are ignored. Used from the main
// thread only.
class TextScreen {
 public:
  // Sets up the font copy and the palette. `output` may be null: the screen
  // then keeps drawing into FrameBuffer without showing it anywhere.
  explicit TextScreen(VideoOutput* output = nullptr);

  std::array<uint16_t, CellCount> Cells{};
  // The cells as they were when last turned into pixels.
  std::array<uint16_t, CellCount> ShownCells{};
  // 640x400 palette indexes, row-major; cell (c, r) covers x 8c..8c+7, y 8r..8r+7.
  std::vector<uint8_t> FrameBuffer = std::vector<uint8_t>(FrameBytes, 0);

  uint8_t CurrentAttr = 0x0F;
  uint8_t CursorCol = 0;
  uint8_t CursorRow = 0;
  bool Fullscreen = false;

  const Palette& ScreenPalette() const { return palette_; }

  // Flips between window and full screen when `toggleFullscreen`, then sets
  // the video mode and the palette. Returns whether there is a surface now
  // (false when the mode could not be set).
  bool SetScreenMode(bool toggleFullscreen);
  bool HasSurface() const { return hasSurface_; }
  // Sets the window's title, where there is a window.
  void SetWindowTitle(const std::string& title) {
    if (output_ != nullptr) output_->SetTitle(title);
  }

  // Renders the cells that differ from ShownCells into FrameBuffer, records
  // them as shown and shows the whole frame.
  void PresentScreen();

  void ClearScreen();
  void SetCursor(uint8_t col, uint8_t row);
  // Writes at the cursor with CurrentAttr, wrapping after column 79. There is
  // no scrolling: past the last row the text is dropped.
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  void WriteTextAt(uint8_t col, uint8_t row, std::string_view text);
  void NewLine();
  void ClearToLineEnd();
  void FillRows(uint8_t firstRow, uint8_t rowCount, uint8_t attr);
  // Sets the background of every cell in the rows to colour 0.
  void ClearBackground(uint8_t firstRow, uint8_t rowCount);
  // Draws on an 80x100 canvas of half cells with the upper half block: an
  // even halfRow sets the foreground (top half), an odd one the background.
  void PlotHalfBlock(uint8_t col, uint8_t halfRow, uint8_t colour);
  // Copies the rows one row up; the last row of the run keeps its content.
  void ScrollRowsUp(uint8_t firstRow, uint8_t rowCount);
  // Moves the characters of columns 1..79 one column left, giving them
  // CurrentAttr; column 79 stays as it is.
  void ShiftRowLeft(uint8_t row);

 private:
  void RenderChangedCells();

  VideoOutput* output_;
  bool hasSurface_ = false;
  Palette palette_;
  std::array<uint8_t, FontBytes> font_;
};

// Decimal digits, with "-" for negative values, no leading zeros or spaces.
std::string NumberText(int32_t value);
// A copy in which a..z become A..Z and every other byte stays.
std::string UpperText(std::string_view text);

}  // namespace playqrt
