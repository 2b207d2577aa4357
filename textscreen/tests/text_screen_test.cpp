// The cell operations of the text screen, checked on the cells alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "textscreen/text_screen.h"

namespace playqrt {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  // Cells are stored row by row, 80 to a row, so (col, row) sits at row * 80 + col.
  uint16_t Cell(int col, int row) const { return screen->Cells[row * ScreenColumns + col]; }
  // Every cell gets its own value, so that any move or overwrite shows.
  void FillDistinct() {
    // The values run from 1 to 27994: all fit in 16 bits, and none is 0, so a cleared cell never
    // matches the value it replaced.
    for (int i = 0; i < CellCount; ++i) screen->Cells[i] = static_cast<uint16_t>(i * 7 + 1);
  }

  std::unique_ptr<TextScreen> screen = std::make_unique<TextScreen>();
};

TEST_F(TextScreenTest, StartsBlackWithWhiteOnBlackAttributeAtHome) {
  for (uint16_t cell : screen->Cells) ASSERT_EQ(cell, 0);
  for (uint8_t pixel : screen->FrameBuffer) ASSERT_EQ(pixel, 0);
  EXPECT_EQ(screen->CurrentAttr, 0x0F);
  EXPECT_EQ(screen->CursorCol, 0);
  EXPECT_EQ(screen->CursorRow, 0);
  EXPECT_FALSE(screen->Fullscreen);
}

// Eighty characters from column 0 fill the row and wrap the cursor to (0, 8). NewLine still
// advances from column 0, so WriteLine of a full row ends two rows down at (0, 9).
TEST_F(TextScreenTest, WriteTextFillsARowAndWrapsAfterColumn79) {
  std::string row(80, 'x');
  screen->CurrentAttr = 0x1E;
  screen->WriteTextAt(0, 7, row);
  for (int col = 0; col < 80; ++col) ASSERT_EQ(Cell(col, 7), MakeCell('x', 0x1E));
  EXPECT_EQ(Cell(0, 8), 0);
  EXPECT_EQ(screen->CursorCol, 0);
  EXPECT_EQ(screen->CursorRow, 8);

  screen->WriteTextAt(0, 7, row);
  screen->NewLine();
  EXPECT_EQ(screen->CursorRow, 9);
  screen->SetCursor(0, 7);
  screen->WriteLine(row);
  EXPECT_EQ(screen->CursorCol, 0);
  EXPECT_EQ(screen->CursorRow, 9);

  // Wrapping happens mid-string: 'a' and 'b' take columns 78 and 79, 'c' lands at column 0 of row
  // 11, and the cursor stops at column 1.
  screen->WriteTextAt(78, 10, "abc");
  EXPECT_EQ(Cell(78, 10), MakeCell('a', 0x1E));
  EXPECT_EQ(Cell(79, 10), MakeCell('b', 0x1E));
  EXPECT_EQ(Cell(0, 11), MakeCell('c', 0x1E));
  EXPECT_EQ(screen->CursorCol, 1);
  EXPECT_EQ(screen->CursorRow, 11);
}

// Filling the very last cell wraps the cursor to row 50, one past the final row.
TEST_F(TextScreenTest, TextEndingInTheLastCellLeavesTheCursorBelowTheScreen) {
  screen->WriteTextAt(78, 49, "ab");
  EXPECT_EQ(Cell(79, 49), MakeCell('b', 0x0F));
  EXPECT_EQ(screen->CursorCol, 0);
  EXPECT_EQ(screen->CursorRow, 50);

  // Writing on past the last cell changes nothing, and no operation reaches
  // outside the cells from there.
  auto before = screen->Cells;
  // From row 50 the cursor's linear position is past the last cell, so nothing is written.
  screen->WriteText(std::string(300, 'z'));
  screen->ClearToLineEnd();
  screen->WriteTextAt(0, 200, "far below");
  screen->FillRows(50, 10, 0x44);
  screen->ClearBackground(60, 100);
  // Column 80 is outside the row, and half-row 100 would be row 50; neither plot writes anything.
  screen->PlotHalfBlock(80, 0, 4);
  screen->PlotHalfBlock(0, 100, 4);
  screen->ShiftRowLeft(50);
  screen->ScrollRowsUp(51, 5);
  EXPECT_EQ(screen->Cells, before);
}

// The column is not clamped: index 85 is row 1, column 5.
TEST_F(TextScreenTest, ColumnBeyond79AddressesTheCellsLinearly) {
  screen->WriteTextAt(85, 0, "q");
  EXPECT_EQ(Cell(5, 1), MakeCell('q', 0x0F));
  EXPECT_EQ(screen->CursorCol, 0);
  EXPECT_EQ(screen->CursorRow, 1);
}

// ClearToLineEnd writes character 0 in CurrentAttr from the cursor's column through column 79 and
// leaves the cursor where it was.
TEST_F(TextScreenTest, ClearToLineEndClearsFromTheCursorAndKeepsIt) {
  FillDistinct();
  auto before = screen->Cells;
  screen->CurrentAttr = 0x20;
  screen->SetCursor(70, 3);
  screen->ClearToLineEnd();
  for (int col = 0; col < 80; ++col) {
    ASSERT_EQ(Cell(col, 3), col < 70 ? before[3 * 80 + col] : MakeCell(0, 0x20)) << col;
  }
  EXPECT_EQ(Cell(0, 4), before[4 * 80]);
  EXPECT_EQ(screen->CursorCol, 70);
  EXPECT_EQ(screen->CursorRow, 3);

  auto cleared = screen->Cells;
  // Unlike WriteTextAt, a cursor column of 80 or more clears nothing and does not spill into the
  // next row.
  for (uint8_t col : {uint8_t{80}, uint8_t{81}, uint8_t{255}}) {
    screen->SetCursor(col, 3);
    screen->ClearToLineEnd();
    EXPECT_EQ(screen->Cells, cleared) << int(col);
  }
}

TEST_F(TextScreenTest, ClearScreenUsesCurrentAttrAndHomesTheCursor) {
  FillDistinct();
  screen->CurrentAttr = 0x1F;
  screen->SetCursor(12, 34);
  screen->ClearScreen();
  // MakeCell puts the attribute in the high byte and the character in the low one, so character 0
  // with attribute 0x1F is 0x1F00.
  for (uint16_t cell : screen->Cells) ASSERT_EQ(cell, 0x1F00);
  EXPECT_EQ(screen->CursorCol, 0);
  EXPECT_EQ(screen->CursorRow, 0);
}

TEST_F(TextScreenTest, FillRowsAndClearBackgroundTouchOnlyTheirRows) {
  FillDistinct();
  auto before = screen->Cells;
  screen->CurrentAttr = 0x5A;
  // Rows 2 through 4 get the given attribute, not CurrentAttr, and CurrentAttr is left unchanged.
  screen->FillRows(2, 3, 0x71);
  for (int row = 0; row < 50; ++row) {
    for (int col = 0; col < 80; ++col) {
      uint16_t want = (row >= 2 && row <= 4) ? MakeCell(0, 0x71) : before[row * 80 + col];
      ASSERT_EQ(Cell(col, row), want) << col << "," << row;
    }
  }
  EXPECT_EQ(screen->CurrentAttr, 0x5A);

  screen->Cells.fill(MakeCell('k', 0xC3));
  // ClearBackground zeroes only the background nibble, so 0xC3 becomes 0x03 and the character
  // survives.
  screen->ClearBackground(48, 5);  // reaches past row 49: only 48 and 49 change
  EXPECT_EQ(Cell(79, 47), MakeCell('k', 0xC3));
  EXPECT_EQ(Cell(0, 48), MakeCell('k', 0x03));
  EXPECT_EQ(Cell(79, 49), MakeCell('k', 0x03));
}

// An even half-row is the top of cell row y / 2 and sets the foreground of the upper half block
// 0xDF. An odd half-row is the bottom and sets the background, so red 4 over green 2 gives
// attribute 0x24.
TEST_F(TextScreenTest, PlotHalfBlockPairsMakeOneCell) {
  screen->PlotHalfBlock(10, 2 * 6, 4);
  screen->PlotHalfBlock(10, 2 * 6 + 1, 2);
  EXPECT_EQ(Cell(10, 6), MakeCell(0xDF, 0x24));  // red above green

  // Each half keeps the other half's colour, in either order.
  screen->Cells[7 * 80 + 3] = MakeCell('w', 0x9C);
  screen->PlotHalfBlock(3, 15, 1);
  EXPECT_EQ(Cell(3, 7), MakeCell(0xDF, 0x1C));
  screen->PlotHalfBlock(3, 14, 15);
  EXPECT_EQ(Cell(3, 7), MakeCell(0xDF, 0x1F));
  // Half-row 99 is the bottom of row 49; the untouched foreground of the blank cell stays 0,
  // giving 0xE0.
  screen->PlotHalfBlock(79, 99, 14);
  EXPECT_EQ(Cell(79, 49), MakeCell(0xDF, 0xE0));
}

TEST_F(TextScreenTest, ScrollRowsUpLeavesTheLastRowDoubled) {
  FillDistinct();
  auto before = screen->Cells;
  // With arguments 19 and 30, rows 18 to 47 each take the row below them, from rows 19 to 48. Row
  // 48 is not refilled, so it still equals the new row 47.
  screen->ScrollRowsUp(19, 30);
  for (int row = 0; row < 50; ++row) {
    int source = (row >= 18 && row <= 47) ? row + 1 : row;
    for (int col = 0; col < 80; ++col) ASSERT_EQ(Cell(col, row), before[source * 80 + col]) << col << "," << row;
  }
  EXPECT_EQ(Cell(5, 47), Cell(5, 48));
}

TEST_F(TextScreenTest, ShiftRowLeftGivesCurrentAttrAndKeepsColumn79) {
  FillDistinct();
  auto before = screen->Cells;
  screen->CurrentAttr = 0x3B;
  screen->ShiftRowLeft(20);
  for (int col = 0; col < 79; ++col) {
    // The cast keeps the low byte, the character: each of columns 0 to 78 takes its right
    // neighbour's character, paired with CurrentAttr.
    ASSERT_EQ(Cell(col, 20), MakeCell(static_cast<uint8_t>(before[20 * 80 + col + 1]), 0x3B)) << col;
  }
  EXPECT_EQ(Cell(79, 20), before[20 * 80 + 79]);
  EXPECT_EQ(Cell(0, 21), before[21 * 80]);
  EXPECT_EQ(Cell(79, 19), before[19 * 80 + 79]);
}

// NumberText handles the most negative 32-bit value, and UpperText changes only ASCII a to z. The
// neighbouring `{}@ and bytes above 0x7F pass through unchanged.
TEST(TextHelpers, NumberTextAndUpperText) {
  const std::pair<int32_t, const char*> numbers[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {1050, "1050"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (auto [value, text] : numbers) EXPECT_EQ(NumberText(value), text);
  EXPECT_EQ(UpperText("song-01.qrt az{}`@"), "SONG-01.QRT AZ{}`@");
  EXPECT_EQ(UpperText("\x82\xE1\xFF"), "\x82\xE1\xFF");
}

}  // namespace
}  // namespace playqrt
