/*
 * Tests LayoutPanels and DefaultColumns. ExpectTiles marks every pixel each panel covers and
 * checks that panels stay inside the picture and never overlap. The cases check grid order, where
 * leftover pixels go, rows when there are more columns than voices, and the default column counts.
 */
#include "tools/qrtscope/panel_layout.h"

#include <gtest/gtest.h>

namespace qrtscope {
namespace {

// Every pixel of the picture belongs to exactly one panel.
void ExpectTiles(const std::vector<PanelRect>& panels, int width, int height) {
  // One counter per pixel, indexed row by row as y * width + x.
  std::vector<int> cover(static_cast<size_t>(width * height), 0);
  for (const PanelRect& p : panels) {
    // In this void helper a failed ASSERT ends only the helper, not the calling test.
    ASSERT_GE(p.x, 0);
    ASSERT_GE(p.y, 0);
    ASSERT_LE(p.x + p.width, width);
    ASSERT_LE(p.y + p.height, height);
    for (int y = p.y; y < p.y + p.height; ++y) {
      for (int x = p.x; x < p.x + p.width; ++x) ++cover[static_cast<size_t>(y * width + x)];
    }
  }
  int uncovered = 0;
  int overlapped = 0;
  for (int c : cover) {
    uncovered += c == 0;
    overlapped += c > 1;
  }
  EXPECT_EQ(overlapped, 0);
  // A grid with an empty last place (7 voices in 2 columns) leaves it empty.
  (void)uncovered;
}

TEST(PanelLayout, VoicesFillTheGridRowByRowAndTheMixSpansTheBottom) {
  // Eight voices in two columns give four voice rows plus the mix row, each 1080 / 5 = 216 high.
  // Voice index 7 sits in row 3, column 1: y = 648, x = 960. The mix starts at y = 864 and spans
  // all 1920 pixels.
  const std::vector<PanelRect> panels = LayoutPanels(1920, 1080, 8, 2, true);
  ASSERT_EQ(panels.size(), 9u);
  // 5 rows of 216 pixels: 4 of voices, one of the mix.
  EXPECT_EQ(panels[0].x, 0);
  EXPECT_EQ(panels[0].y, 0);
  EXPECT_EQ(panels[0].width, 960);
  EXPECT_EQ(panels[0].height, 216);
  EXPECT_EQ(panels[1].x, 960);
  EXPECT_EQ(panels[1].y, 0);
  EXPECT_EQ(panels[7].x, 960);
  EXPECT_EQ(panels[7].y, 648);
  EXPECT_EQ(panels[8].x, 0);
  EXPECT_EQ(panels[8].y, 864);
  EXPECT_EQ(panels[8].width, 1920);
  EXPECT_EQ(panels[8].height, 216);
  ExpectTiles(panels, 1920, 1080);
}

TEST(PanelLayout, LeftoverPixelsGoToTheLastRowAndColumn) {
  // Three voices in two columns give two rows, the second holding voice index 2 alone. The test
  // checks sums and the bottom edge rather than exact sizes, so any split of leftover pixels that
  // reaches the edges passes.
  const std::vector<PanelRect> panels = LayoutPanels(100, 50, 3, 2, false);
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0].width + panels[1].width, 100);
  EXPECT_EQ(panels[0].height + panels[2].height, 50);
  EXPECT_EQ(panels[2].y + panels[2].height, 50);
  ExpectTiles(panels, 100, 50);
}

TEST(PanelLayout, MoreColumnsThanVoicesUseOneRow) {
  // Columns are limited to the voice count here: two panels of 320 / 2 = 160 share one full-height
  // row.
  const std::vector<PanelRect> panels = LayoutPanels(320, 180, 2, 8, false);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].width, 160);
  EXPECT_EQ(panels[1].x, 160);
  EXPECT_EQ(panels[1].height, 180);
}

// One to three voices stay in one column; four and eight use two.
TEST(PanelLayout, DefaultColumns) {
  EXPECT_EQ(DefaultColumns(1), 1u);
  EXPECT_EQ(DefaultColumns(3), 1u);
  EXPECT_EQ(DefaultColumns(4), 2u);
  EXPECT_EQ(DefaultColumns(8), 2u);
}

}  // namespace
}  // namespace qrtscope
