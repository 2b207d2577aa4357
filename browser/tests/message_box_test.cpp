/*
 * Tests ShowBox, which draws a framed line of text centred on an 80-column text screen and can
 * wait for a key. The fixture supplies a screen, a keyboard fed by scripted events, and a wait
 * callback that adds up the milliseconds it is asked to sleep. The tests check the cells drawn,
 * the column returned and the time waited.
 */
#include "browser/message_box.h"

#include <gtest/gtest.h>

namespace playqrt {
namespace {

// Each cell's low byte is its character and its high byte its attribute, with 80 cells to a row.
std::string RowText(const TextScreen& s, int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) text += static_cast<char>(s.Cells[row * 80 + c] & 0xFF);
  return text;
}

class ShowBoxTest : public ::testing::Test {
 protected:
  // The browser leaves attribute 7 behind, which the box clears with.
  void SetUp() override { screen_.CurrentAttr = 0x07; }
  int Show(std::string_view text, bool wait) {
    // The wait callback only adds up the delay, so the tests run without sleeping and can check
    // how long ShowBox polled.
    return ShowBox(screen_, keys_, [this](uint32_t ms) { waited_ += ms; }, text, ProgressBoxAttr, wait);
  }
  TextScreen screen_;
  ScriptedEvents events_;
  Keyboard keys_{events_};
  uint32_t waited_ = 0;
};

TEST_F(ShowBoxTest, CentresTheFramedText) {
  const std::string progress = "000%|Recording a.qrt to a.wav";  // 29 characters
  ASSERT_EQ(Show(progress, false), 25);
  // The returned column is where the left frame sits, so the 31-wide box covers columns 25 to 55.
  EXPECT_EQ(RowText(screen_, 24).substr(25, 31), "\xDA" + std::string(29, '\xC4') + "\xBF");
  EXPECT_EQ(RowText(screen_, 25).substr(25, 31), "\xB3" + progress + "\xB3");
  EXPECT_EQ(RowText(screen_, 26).substr(25, 31), "\xC0" + std::string(29, '\xC4') + "\xD9");
  EXPECT_EQ(screen_.Cells[25 * 80 + 24], 0x0700) << "left of the box: blank in attribute 7";
  EXPECT_EQ(screen_.Cells[25 * 80 + 26] >> 8, ProgressBoxAttr);
  EXPECT_EQ(screen_.CurrentAttr, 0x07);
  EXPECT_EQ(screen_.ShownCells, screen_.Cells) << "the box is presented";

  // Even length: 28 characters from column 25 to 54.
  EXPECT_EQ(Show(std::string(28, 'x'), false), 25);
  EXPECT_EQ(RowText(screen_, 25)[54], '\xB3');
}

TEST_F(ShowBoxTest, LongTextIsCutToStayOnTheScreen) {
  const std::string longText = "000%|Recording " + std::string(100, 'n') + ".qrt to x.wav";
  // Text longer than 78 characters is cut to 78, so with its two frame characters it fills the
  // whole row from column 0.
  ASSERT_EQ(Show(longText, false), 0);
  EXPECT_EQ(RowText(screen_, 25), "\xB3" + longText.substr(0, 78) + "\xB3");
  EXPECT_EQ(RowText(screen_, 27), std::string(80, '\0')) << "nothing wraps into the next row";
}

TEST_F(ShowBoxTest, WaitsForAKeyAndDropsOtherEvents) {
  events_.PushOther();  // the window's close request
  events_.PushKey(KeySpace);
  events_.PushKey(KeyEscape);
  Show("?No SID-DUMP file  ERROR", true);
  EXPECT_EQ(waited_, 50u) << "one empty poll (the close request), then the key";
  EXPECT_FALSE(events_.Empty()) << "only one key is taken";
}

}  // namespace
}  // namespace playqrt
