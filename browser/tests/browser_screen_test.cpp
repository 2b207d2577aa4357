/*
 * Checks DrawBrowser's banner, centred captions and highlight colours on a TextScreen, then drives
 * Browse with scripted keys through a small temporary folder tree to see which folder it ends in,
 * which name it hands back and whether it asked to record.
 */
#include "browser/browser_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;

// A cell holds its character in the low byte and its attribute in the high byte.
uint8_t AttrAt(const TextScreen& s, int col, int row) { return static_cast<uint8_t>(s.Cells[row * 80 + col] >> 8); }
uint8_t CharAt(const TextScreen& s, int col, int row) { return static_cast<uint8_t>(s.Cells[row * 80 + col]); }

std::string RowText(const TextScreen& s, int row) {
  std::string text;
  // Never-written cells hold character 0; they read as spaces so blank rows compare equal to 80
  // spaces.
  for (int c = 0; c < 80; ++c) text += static_cast<char>(CharAt(s, c, row) ? CharAt(s, c, row) : ' ');
  return text;
}

TEST(DrawBrowser, BannerCentredCaptionsAndHighlight) {
  FileBrowser b;
  b.Listing.Entries = {{1, "..", "<..>"}, {1, "songs", "<songs>"}, {0, "a.qrt", "a.qrt"}, {0, "bb.qrt", "bb.qrt"}};
  b.Cursor.ListRows = 47;
  b.Cursor.CursorLine = 2;
  TextScreen screen;
  DrawBrowser(b, screen);

  EXPECT_EQ(RowText(screen, 0).substr(0, 3), "\xDB\xDB ");
  EXPECT_EQ(RowText(screen, 0).substr(70), "\xDB\xDB\xDB\xDB\xB2\xB2\xB2\xB1\xB1\xB0");
  for (int c = 0; c < 80; ++c) ASSERT_EQ(AttrAt(screen, c, 0), 0x0F) << c;

  // "<..>" (4 characters) starts at column 37, "a.qrt" (odd, 5) covers 37..41.
  EXPECT_EQ(RowText(screen, 2).substr(37, 4), "<..>");
  EXPECT_EQ(AttrAt(screen, 37, 2), 0x08);
  // <songs> (7 characters) starts at 39 - 3 = 36, and an unhighlighted directory caption is dark
  // grey 0x08.
  EXPECT_EQ(RowText(screen, 3).substr(36, 7), "<songs>");
  EXPECT_EQ(RowText(screen, 4).substr(37, 5), "a.qrt");
  EXPECT_EQ(CharAt(screen, 36, 4), 0);
  EXPECT_EQ(CharAt(screen, 42, 4), 0);
  EXPECT_EQ(AttrAt(screen, 37, 5), 0x07) << "song line in light grey";
  // CursorLine 2 is the third entry, on row 4 since entries begin on row 2; the bar colours every
  // column, not only the caption.
  for (int c = 0; c < 80; ++c) ASSERT_EQ(AttrAt(screen, c, 4), 0x9C) << "highlighted song, whole row: " << c;
  EXPECT_EQ(RowText(screen, 6), std::string(80, ' '));

  b.Cursor.CursorLine = 1;
  DrawBrowser(b, screen);
  for (int c = 0; c < 80; ++c) ASSERT_EQ(AttrAt(screen, c, 3), 0x1C) << "highlighted directory: " << c;
  EXPECT_EQ(AttrAt(screen, 0, 4), 0x07);
}

TEST(DrawBrowser, EmptyListingDrawsNoLine) {
  FileBrowser b;
  b.Cursor.ListRows = 47;
  TextScreen screen;
  DrawBrowser(b, screen);
  // With no entries no highlight bar is drawn either, although CursorLine is 0.
  for (int row = 1; row < 50; ++row) EXPECT_EQ(RowText(screen, row), std::string(80, ' ')) << row;
}

// Browse driven by scripted keys inside a prepared folder tree.
class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.Path());
    fs::create_directory("inner");
    std::ofstream("inner/deep.qrt") << "x";
    std::ofstream("my.tune.qrt") << "x";
    std::ofstream("z.qrt") << "x";
    InitFileBrowser(browser_);
    browser_.Cursor.ListRows = 47;
  }
  void TearDown() override { fs::current_path(previous_); }

  bool Run(std::initializer_list<std::pair<uint16_t, uint16_t>> keys, std::string& fileName) {
    for (auto [sym, mod] : keys) events_.PushKey(sym, mod);
    int passes = 0;
    // Browse must poll at 50 ms; the limit turns a browser that never ends into a thrown error
    // instead of a hung test.
    auto delay = [&](uint32_t ms) {
      EXPECT_EQ(ms, 50u);
      if (++passes > 1000) throw std::runtime_error("the browser never ended");
    };
    return Browse(browser_, screen_, keyboard_, delay, fileName);
  }

  testing::TempDir dir_;
  fs::path previous_;
  FileBrowser browser_;
  TextScreen screen_;
  ScriptedEvents events_;
  Keyboard keyboard_{events_};
};

TEST_F(BrowseTest, ReturnEntersFoldersAndChoosesSongs) {
  // Listing: <..>, <inner>, my.tune.qrt, z.qrt
  std::string name;
  // Down to <inner> and Return enter it; inside, the highlight restarts on <..>, so Down reaches
  // deep.qrt and Ctrl+Return chooses it, with the extension stripped for ChosenName.
  ASSERT_TRUE(Run({{KeyDown, ModNone}, {KeyReturn, ModNone}, {KeyDown, ModNone},
                   {KeyReturn, ModLCtrl}},
                  name));
  EXPECT_EQ(fs::current_path(), dir_.Path() / "inner");
  EXPECT_EQ(name, "deep.qrt");
  EXPECT_EQ(browser_.ChosenName, "deep");
  EXPECT_FALSE(browser_.RecordRequested);

  // Back up through <..>: the highlight goes to the first entry.
  ASSERT_TRUE(Run({{KeyUp, ModNone}, {KeyReturn, ModNone}, {KeyEnd, ModNone},
                   {KeyUp, ModNone}, {KeyS, ModLShift}},
                  name));
  EXPECT_EQ(fs::current_path(), dir_.Path());
  // End reaches z.qrt and Up my.tune.qrt; only the last dot starts the extension, so ChosenName
  // keeps my.tune.
  EXPECT_EQ(name, "my.tune.qrt");
  EXPECT_EQ(browser_.ChosenName, "my.tune");
  EXPECT_TRUE(browser_.RecordRequested);
}

TEST_F(BrowseTest, SOnAFolderEntersItAndEscapeLeaves) {
  std::string name;
  EXPECT_FALSE(Run({{KeyDown, ModNone}, {KeyS, ModNone}, {KeyEscape, ModNone}}, name));
  // S on a folder enters it just as Return does, and Escape makes Browse return false.
  EXPECT_EQ(fs::current_path(), dir_.Path() / "inner");
  EXPECT_FALSE(browser_.RecordRequested);
  EXPECT_EQ(name, "..") << "Escape still hands back the highlighted name";
}

TEST_F(BrowseTest, AltReturnTogglesFullScreenOnly) {
  std::string name;
  EXPECT_FALSE(Run({{KeyDown, ModNone}, {KeyReturn, ModLAlt}, {KeyEscape, ModNone}}, name));
  // Alt+Return on <inner> flips full screen without entering it, so the highlighted name is still
  // inner.
  EXPECT_TRUE(screen_.Fullscreen);
  EXPECT_EQ(fs::current_path(), dir_.Path());
  EXPECT_EQ(name, "inner");
}

}  // namespace
}  // namespace playqrt
