/*
 * Draws the file browser and runs its key loop. Each pass of Browse redraws the whole screen
 * through DrawBrowser (banner, then LastLine + 1 listing rows starting at TopEntry), presents it,
 * handles at most one key through HandleBrowserKey and waits 50 ms through delay. Entering a
 * directory rebuilds the listing and resets the highlight; choosing or recording a song, or
 * Escape, ends the loop, and the highlighted entry's name is handed back.
 */
#include "browser/browser_screen.h"

#include "playqrt/version.h"

namespace playqrt {
namespace {

constexpr uint8_t BannerAttr = 0x0F;
constexpr uint8_t DirectoryAttr = 0x08;
constexpr uint8_t SongAttr = 0x07;
constexpr uint8_t SelectedDirectoryAttr = 0x1C;
constexpr uint8_t SelectedSongAttr = 0x9C;
constexpr uint8_t FirstListRow = 2;
constexpr uint32_t PassDelayMs = 50;

std::string BrowserBanner() {
  std::string banner = "\xDB\xDB PlayQRT file selector " QRT_VERSION_STRING;
  // Padding to 70 columns puts the ten closing characters in the last columns of an 80-column
  // line.
  banner.resize(70, ' ');
  banner += "\xDB\xDB\xDB\xDB\xB2\xB2\xB2\xB1\xB1\xB0";
  return banner;
}

void DrawListLine(TextScreen& screen, const FileBrowser& browser, uint8_t row, const dirrec& entry) {
  screen.CurrentAttr = entry.isdir ? DirectoryAttr : SongAttr;
  // Row i shows entry TopEntry + i, so on the cursor row this is the selected entry; the row is
  // cleared in the selected colours first so the bar spans the whole line.
  if (row == browser.Cursor.CursorLine + FirstListRow) {
    const dirrec& selected = browser.Listing.Entries[static_cast<size_t>(browser.Cursor.Selected())];
    screen.CurrentAttr = selected.isdir ? SelectedDirectoryAttr : SelectedSongAttr;
    screen.SetCursor(0, row);
    screen.ClearToLineEnd();
  }
  // Captions are at most 78 characters, so the start column is never below 0.
  screen.SetCursor(static_cast<uint8_t>(39 - entry.caption.size() / 2), row);
  screen.WriteLine(entry.caption);
  // Restored so text drawn after a highlighted line does not keep the selected colours.
  screen.CurrentAttr = SongAttr;
}

}  // namespace

void InitFileBrowser(FileBrowser& browser) {
  InitBrowser(browser.Listing);
  browser.Cursor.Reset();
}

void DrawBrowser(FileBrowser& browser, TextScreen& screen) {
  // Built once per run, since the version string does not change.
  static const std::string banner = BrowserBanner();
  screen.ClearScreen();
  screen.CurrentAttr = BannerAttr;
  screen.WriteLine(banner);
  // Refreshed here because the listing may have been rebuilt since the last pass.
  browser.Cursor.UpdateBounds(browser.Listing);
  for (int i = 0; i <= browser.Cursor.LastLine; ++i) {
    DrawListLine(screen, browser, static_cast<uint8_t>(i + FirstListRow),
                 browser.Listing.Entries[static_cast<size_t>(browser.Cursor.TopEntry + i)]);
  }
}

bool Browse(FileBrowser& browser, TextScreen& screen, Keyboard& keys, const std::function<void(uint32_t)>& delay,
            std::string& fileName) {
  browser.RecordRequested = false;
  bool chosen = false;
  screen.SetWindowTitle(WindowTitle(CurrentFolderName()));
  for (bool done = false; !done;) {
    DrawBrowser(browser, screen);
    screen.PresentScreen();
    if (keys.PollKey()) {
      const KeyPress& key = keys.KeyEvent;
      switch (HandleBrowserKey(browser.Cursor, browser.Listing, key)) {
        case BrowserAction::EnterDirectory:
          // Rebuilt and then reset, since the old TopEntry and CursorLine may point past the new
          // directory's listing.
          ChangeDirectory(browser.Listing.Entries[static_cast<size_t>(browser.Cursor.Selected())].name);
          BuildListing(browser.Listing);
          browser.Cursor.Reset();
          screen.SetWindowTitle(WindowTitle(CurrentFolderName()));
          break;
        case BrowserAction::RecordSong:
          browser.RecordRequested = true;
          chosen = done = true;
          break;
        case BrowserAction::ChooseSong: chosen = done = true; break;
        case BrowserAction::ToggleFullScreen: screen.SetScreenMode(true); break;
        case BrowserAction::Leave: done = true; break;
        case BrowserAction::None: break;
      }
    }
    // Runs after every pass, key or not; with SdlWindowSystem this is where a stop signal ends the
    // loop.
    delay(PassDelayMs);
  }
  // An empty listing has nothing highlighted; Escape then leaves no name.
  browser.Cursor.UpdateBounds(browser.Listing);
  fileName = browser.Cursor.LastLine >= 0
                 ? browser.Listing.Entries[static_cast<size_t>(browser.Cursor.Selected())].name
                 : std::string();
  // Kept on the browser for the caller, as the base name for a recording.
  browser.ChosenName = SplitPath(fileName).name;
  return chosen;
}

}  // namespace playqrt
