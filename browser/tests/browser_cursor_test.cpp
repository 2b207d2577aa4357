/*
 * Checks BrowserCursor's bounds and HandleBrowserKey on synthetic listings with 47 list rows: the
 * line and top entry each moving key leaves, and the action each choosing key returns for a
 * directory, a song or an empty listing.
 */
#include "browser/browser_cursor.h"

#include <gtest/gtest.h>

namespace playqrt {
namespace {

// `count` entries, the last `drives` of them drive entries, the rest songs.
DirectoryListing ListingOf(int count, int drives = 0) {
  DirectoryListing listing;
  for (int i = 0; i < count; ++i) {
    // Drive entries are flagged like directories and sit at the end, where BuildListing places
    // them.
    bool drive = i >= count - drives;
    listing.Entries.push_back({static_cast<uint8_t>(drive), "e" + std::to_string(i), "e" + std::to_string(i)});
  }
  listing.DriveCount = static_cast<uint8_t>(drives);
  return listing;
}

BrowserCursor At(int cursorLine, int topEntry) {
  BrowserCursor c;
  c.ListRows = 47;
  c.CursorLine = static_cast<uint8_t>(cursorLine);
  c.TopEntry = static_cast<uint16_t>(topEntry);
  return c;
}

// With 100 entries the bar's last line is ListRows - 1 = 46 and the top can reach 100 - 47 = 53;
// an empty listing gives LastLine -1.
TEST(BrowserCursor, Bounds) {
  BrowserCursor c = At(0, 0);
  c.UpdateBounds(ListingOf(30));
  EXPECT_EQ(c.LastLine, 29);
  EXPECT_EQ(c.MaxTop, 0);
  c.UpdateBounds(ListingOf(100));
  EXPECT_EQ(c.LastLine, 46);
  EXPECT_EQ(c.MaxTop, 53);
  c.UpdateBounds(ListingOf(0));
  EXPECT_EQ(c.LastLine, -1);
}

TEST(BrowserCursor, MovingKeys) {
  const struct {
    const char* name;
    int entries, drives;
    int line, top;
    uint16_t sym;
    int wantLine, wantTop;
  } cases[] = {
      {"down on the last line of a short list", 30, 0, 29, 0, KeyDown, 29, 0},
      {"down scrolls at the bottom", 100, 0, 46, 10, KeyDown, 46, 11},
      {"down stops at MaxTop", 100, 0, 46, 53, KeyDown, 46, 53},
      {"up scrolls at the top", 100, 0, 0, 5, KeyUp, 0, 4},
      {"up at the very top", 100, 0, 0, 0, KeyUp, 0, 0},
      {"page down scrolls when the bar cannot move", 100, 0, 34, 0, KeyPageDown, 34, 12},
      {"page down moves the bar", 100, 0, 10, 0, KeyPageDown, 22, 0},
      {"page down never lands on MaxTop", 100, 0, 34, 41, KeyPageDown, 34, 41},
      {"page up from line 12", 100, 0, 12, 0, KeyPageUp, 0, 0},
      {"page up with nothing to step", 100, 0, 11, 11, KeyPageUp, 11, 11},
      {"page up scrolls", 100, 0, 5, 30, KeyPageUp, 5, 18},
      {"home", 100, 0, 20, 30, KeyHome, 0, 0},
      {"end, 100 entries and 4 drives", 100, 4, 0, 0, KeyEnd, 46, 49},
      {"end, 50 entries and 4 drives", 50, 4, 0, 0, KeyEnd, 45, 0},
      {"end, 30 entries and 4 drives", 30, 4, 0, 0, KeyEnd, 25, 0},
      {"end, only drives", 3, 3, 2, 0, KeyEnd, 0, 0},
      {"end on an empty list", 0, 0, 0, 0, KeyEnd, 0, 0},
      {"symbols below 13 are ignored", 100, 0, 5, 5, KeyTab, 5, 5},
  };
  // Every moving key, End on an empty list and a symbol below 13 included, must report no action.
  for (const auto& c : cases) {
    DirectoryListing listing = ListingOf(c.entries, c.drives);
    BrowserCursor cursor = At(c.line, c.top);
    EXPECT_EQ(HandleBrowserKey(cursor, listing, KeyPress{c.sym}), BrowserAction::None) << c.name;
    EXPECT_EQ(cursor.CursorLine, c.wantLine) << c.name;
    EXPECT_EQ(cursor.TopEntry, c.wantTop) << c.name;
  }

  // Holding Down through 100 entries ends on line 46 with entry 53 on top.
  DirectoryListing listing = ListingOf(100);
  BrowserCursor cursor = At(0, 0);
  for (int i = 0; i < 200; ++i) HandleBrowserKey(cursor, listing, {KeyDown, ModNone});
  EXPECT_EQ(cursor.CursorLine, 46);
  EXPECT_EQ(cursor.TopEntry, 53);
  EXPECT_EQ(cursor.Selected(), 99);
}

// Return or S on the directory entry enters it, Alt+Return with either Alt toggles full screen,
// and on the song Ctrl+Shift+Return chooses it while Shift+S records it.
TEST(BrowserCursor, ChoosingKeys) {
  DirectoryListing listing;
  listing.Entries = {{1, "..", "<..>"}, {0, "a.qrt", "a.qrt"}};
  BrowserCursor cursor = At(0, 0);
  EXPECT_EQ(HandleBrowserKey(cursor, listing, {KeyReturn, ModNone}), BrowserAction::EnterDirectory);
  EXPECT_EQ(HandleBrowserKey(cursor, listing, {KeyS, ModNone}), BrowserAction::EnterDirectory);
  EXPECT_EQ(HandleBrowserKey(cursor, listing, {KeyReturn, ModLAlt}), BrowserAction::ToggleFullScreen);
  EXPECT_EQ(HandleBrowserKey(cursor, listing, {KeyReturn, ModRAlt}), BrowserAction::ToggleFullScreen);
  cursor.CursorLine = 1;
  EXPECT_EQ(HandleBrowserKey(cursor, listing, {KeyReturn, static_cast<uint16_t>(ModLCtrl | ModLShift)}), BrowserAction::ChooseSong);
  EXPECT_EQ(HandleBrowserKey(cursor, listing, {KeyS, ModLShift}), BrowserAction::RecordSong);
  EXPECT_EQ(HandleBrowserKey(cursor, listing, {KeyEscape, ModNone}), BrowserAction::Leave);

  DirectoryListing empty;
  BrowserCursor none = At(0, 0);
  // On an empty listing neither choosing nor moving keys act or move the cursor.
  for (uint16_t sym : {KeyReturn, KeyS, KeyEnd, KeyDown}) {
    EXPECT_EQ(HandleBrowserKey(none, empty, KeyPress{sym}), BrowserAction::None) << sym;
  }
  EXPECT_EQ(none.CursorLine, 0);
  EXPECT_EQ(none.TopEntry, 0);
}

}  // namespace
}  // namespace playqrt
