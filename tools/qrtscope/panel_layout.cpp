/*
 * Computes panel rectangles from the picture size. The voices fill a grid row by row, and an
 * optional mix row spans the whole width below them. Integer division leaves any spare pixels to
 * the last row and column, so the panels tile the picture exactly.
 */
#include "tools/qrtscope/panel_layout.h"

#include <algorithm>

namespace qrtscope {

unsigned DefaultColumns(unsigned voices) { return voices <= 3 ? 1 : 2; }

std::vector<PanelRect> LayoutPanels(int width, int height, unsigned voices, unsigned columns, bool mix) {
  // The column count is clamped to the voice count: 5 columns for 3 voices gives 3, and zero
  // voices still gives 1 column.
  const int cols = static_cast<int>(std::clamp(columns, 1u, std::max(voices, 1u)));
  const int voiceRows = (static_cast<int>(voices) + cols - 1) / cols;
  const int rows = voiceRows + (mix ? 1 : 0);
  const int rowHeight = height / rows;
  const int columnWidth = width / cols;
  auto rowTop = [&](int row) { return row * rowHeight; };
  // For example, height 1000 with 3 rows gives rows of 333, 333 and 334.
  auto rowBottom = [&](int row) { return row == rows - 1 ? height : (row + 1) * rowHeight; };
  std::vector<PanelRect> panels;
  for (int v = 0; v < static_cast<int>(voices); ++v) {
    const int row = v / cols;
    const int col = v % cols;
    const int right = col == cols - 1 ? width : (col + 1) * columnWidth;
    panels.push_back({col * columnWidth, rowTop(row), right - col * columnWidth, rowBottom(row) - rowTop(row)});
  }
  if (mix) panels.push_back({0, rowTop(rows - 1), width, rowBottom(rows - 1) - rowTop(rows - 1)});
  return panels;
}

}  // namespace qrtscope
