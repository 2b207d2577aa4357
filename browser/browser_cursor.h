#pragma once

#include <cstdint>

#include "browser/directory_listing.h"
#include "textscreen/keyboard.h"

namespace playqrt {

// The browser's highlight over the listing and how the keys move it.
struct BrowserCursor {
  uint8_t ListRows = 22;
  uint8_t CursorLine = 0;
  uint16_t TopEntry = 0;
  // Worked out again on every draw; LastLine is -1 for an empty listing.
  int LastLine = -1;
  int MaxTop = 0;

  void UpdateBounds(const DirectoryListing& listing);
  void Reset() { CursorLine = 0, TopEntry = 0; }
  int Selected() const { return TopEntry + CursorLine; }
};

enum class BrowserAction {
  None,
  EnterDirectory,    // the selected entry is a directory: change into it
  ChooseSong,        // play the selected song
  RecordSong,        // record the selected song
  ToggleFullScreen,
  Leave,             // Escape
};

// Acts on one key: moves the highlight, or tells the caller what to do with
// the selected entry.
BrowserAction HandleBrowserKey(BrowserCursor& cursor, const DirectoryListing& listing, const KeyPress& key);

}  // namespace playqrt
