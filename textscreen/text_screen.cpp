#include "textscreen/text_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace playqrt {
namespace {

// Each byte of a glyph row spread out to eight 0x00/0xFF bytes, leftmost pixel
// first, so that a glyph row becomes eight pixels with one mask operation.
struct RowMasks {
  std::array<uint64_t, 256> mask{};
  constexpr RowMasks() {
    for (int bits = 0; bits < 256; ++bits) {
      uint64_t m = 0;
      for (int b = 0; b < 8; ++b) {
        if (bits & (0x80 >> b)) m |= uint64_t{0xFF} << (8 * b);  // pixel b lands in byte b (little-endian)
      }
      mask[bits] = m;
    }
  }
};
constexpr RowMasks kRowMasks;

constexpr uint64_t Repeat(uint8_t value) { return value * uint64_t{0x0101010101010101}; }

}  // namespace

TextScreen::TextScreen(VideoOutput* output) : output_(output), palette_(BuildPalette()), font_(Font8x8) {}

bool TextScreen::SetScreenMode(bool toggleFullscreen) {
  if (toggleFullscreen) Fullscreen = !Fullscreen;
  hasSurface_ = output_ != nullptr && output_->SetMode(Fullscreen, palette_);
  return hasSurface_;
}

void TextScreen::RenderChangedCells() {
  static_assert(std::endian::native == std::endian::little, "the row masks put pixel 0 in the lowest byte");
  for (int index = 0; index < CellCount; ++index) {
    uint16_t cell = Cells[index];
    if (cell == ShownCells[index]) continue;
    uint8_t ch = static_cast<uint8_t>(cell);
    uint8_t attr = static_cast<uint8_t>(cell >> 8);
    uint64_t fg = Repeat(ColourMap[attr & 0x0F]);
    uint64_t bg = Repeat(ColourMap[attr >> 4]);
    int col = index % ScreenColumns;
    int row = index / ScreenColumns;
    uint8_t* pixels = FrameBuffer.data() + (8 * row) * FrameWidth + 8 * col;
    const uint8_t* glyph = font_.data() + ch * GlyphBytes;
    for (int k = 0; k < GlyphBytes; ++k) {
      uint64_t mask = kRowMasks.mask[glyph[k]];
      uint64_t eight = (fg & mask) | (bg & ~mask);
      std::memcpy(pixels + k * FrameWidth, &eight, sizeof eight);
    }
  }
}

void TextScreen::PresentScreen() {
  RenderChangedCells();
  ShownCells = Cells;
  // The frame always holds the whole picture, so it is shown whole: after a
  // change of video mode nothing needs to be redrawn.
  if (hasSurface_) output_->ShowFrame(FrameBuffer.data());
}

void TextScreen::ClearScreen() {
  Cells.fill(MakeCell(0, CurrentAttr));
  CursorCol = 0;
  CursorRow = 0;
}

void TextScreen::SetCursor(uint8_t col, uint8_t row) {
  CursorCol = col;
  CursorRow = row;
}

void TextScreen::WriteText(std::string_view text) {
  for (char c : text) {
    // The cursor addresses the cells linearly, so a column beyond 79 lands on
    // a later row; anything past the last cell is dropped.
    int index = CursorRow * ScreenColumns + CursorCol;
    if (index < CellCount) Cells[index] = MakeCell(static_cast<uint8_t>(c), CurrentAttr);
    ++CursorCol;
    if (CursorCol > ScreenColumns - 1) {
      CursorCol = 0;
      ++CursorRow;
    }
  }
}

void TextScreen::WriteLine(std::string_view text) {
  WriteText(text);
  NewLine();
}

void TextScreen::WriteTextAt(uint8_t col, uint8_t row, std::string_view text) {
  SetCursor(col, row);
  WriteText(text);
}

void TextScreen::NewLine() {
  CursorCol = 0;
  ++CursorRow;
}

void TextScreen::ClearToLineEnd() {
  if (CursorCol >= ScreenColumns || CursorRow >= ScreenRows) return;
  uint16_t* row = Cells.data() + CursorRow * ScreenColumns;
  std::fill(row + CursorCol, row + ScreenColumns, MakeCell(0, CurrentAttr));
}

void TextScreen::FillRows(uint8_t firstRow, uint8_t rowCount, uint8_t attr) {
  int end = std::min(firstRow + rowCount, ScreenRows);
  for (int row = firstRow; row < end; ++row) {
    std::fill_n(Cells.data() + row * ScreenColumns, ScreenColumns, MakeCell(0, attr));
  }
}

void TextScreen::ClearBackground(uint8_t firstRow, uint8_t rowCount) {
  int end = std::min(firstRow + rowCount, ScreenRows);
  for (int index = firstRow * ScreenColumns; index < end * ScreenColumns; ++index) {
    Cells[index] &= 0x0FFF;
  }
}

void TextScreen::PlotHalfBlock(uint8_t col, uint8_t halfRow, uint8_t colour) {
  if (col >= ScreenColumns || halfRow >= 2 * ScreenRows) return;
  uint16_t& cell = Cells[(halfRow / 2) * ScreenColumns + col];
  uint8_t attr = static_cast<uint8_t>(cell >> 8);
  colour &= 0x0F;
  // The upper half block shows its foreground on top and its background below.
  attr = (halfRow % 2 == 0) ? static_cast<uint8_t>((attr & 0xF0) | colour)
                            : static_cast<uint8_t>((attr & 0x0F) | colour << 4);
  cell = MakeCell(0xDF, attr);
}

void TextScreen::ScrollRowsUp(uint8_t firstRow, uint8_t rowCount) {
  int end = std::min(firstRow + rowCount, ScreenRows);
  for (int row = std::max<int>(firstRow, 1); row < end; ++row) {
    std::copy_n(Cells.data() + row * ScreenColumns, ScreenColumns, Cells.data() + (row - 1) * ScreenColumns);
  }
}

void TextScreen::ShiftRowLeft(uint8_t row) {
  if (row >= ScreenRows) return;
  uint16_t* cells = Cells.data() + row * ScreenColumns;
  for (int col = 1; col < ScreenColumns; ++col) {
    cells[col - 1] = MakeCell(static_cast<uint8_t>(cells[col]), CurrentAttr);
  }
}

std::string NumberText(int32_t value) { return std::to_string(value); }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace playqrt
