#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "browser/browser_cursor.h"
#include "browser/directory_listing.h"
#include "textscreen/keyboard.h"
#include "textscreen/text_screen.h"

namespace playqrt {

// The file browser: the listing of the current directory, the highlight over
// it, and what the last Browse chose. Lives for the whole run, so the browser
// comes back after a song with the same entry highlighted.
struct FileBrowser {
  DirectoryListing Listing;
  BrowserCursor Cursor;
  bool RecordRequested = false;
  // The chosen file's name without folder and extension.
  std::string ChosenName;
};

// Lists the start directory and puts the highlight on the first entry.
void InitFileBrowser(FileBrowser& browser);

// Redraws the whole browser screen into the cells.
void DrawBrowser(FileBrowser& browser, TextScreen& screen);

// Runs browser passes until a song is chosen (true; `fileName` gets its name,
// relative to the current directory) or Escape is pressed (false; `fileName`
// gets the highlighted entry's name). One key per pass, `delay`(50) after each.
bool Browse(FileBrowser& browser, TextScreen& screen, Keyboard& keys, const std::function<void(uint32_t)>& delay,
            std::string& fileName);

}  // namespace playqrt
