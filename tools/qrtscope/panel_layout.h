#pragma once

// Where each panel lies in the picture: the voices in a grid, row by row,
// and the mix, when shown, as a row of its own across the whole width below
// them. Whole pixels, so that a panel's region is the same in every frame.

#include <vector>

namespace qrtscope {

struct PanelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// One column up to 3 voices (wide panels show more of a wave), else two.
unsigned DefaultColumns(unsigned voices);

// `voices` rects (voice 1 first), then the mix's when `mix`. Columns beyond
// the number of voices are not used. Rows share the height evenly; the
// pixels left over by the division go to the last row and column.
std::vector<PanelRect> LayoutPanels(int width, int height, unsigned voices, unsigned columns, bool mix);

}  // namespace qrtscope
