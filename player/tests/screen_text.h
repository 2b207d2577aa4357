#pragma once

#include <string>

#include "textscreen/text_screen.h"

namespace playqrt {

// The characters of `length` cells from (col, row).
inline std::string CellText(const TextScreen& screen, int col, int row, int length) {
  std::string text;
  for (int c = col; c < col + length; ++c) text += static_cast<char>(screen.Cells[row * ScreenColumns + c] & 0xFF);
  return text;
}

inline uint8_t CellAttr(const TextScreen& screen, int col, int row) {
  return static_cast<uint8_t>(screen.Cells[row * ScreenColumns + col] >> 8);
}

}  // namespace playqrt
