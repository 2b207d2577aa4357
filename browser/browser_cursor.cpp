/*
 * Turns one key press into a move of the browser's highlight or into an action for the caller.
 * HandleBrowserKey first refreshes MaxTop and LastLine from the listing, then either moves
 * CursorLine within the visible rows and TopEntry within the scroll range, or lets ActOnSelected
 * decide from the highlighted entry, at TopEntry + CursorLine, whether to enter a directory, play
 * or record.
 */
#include "browser/browser_cursor.h"


#include <algorithm>

namespace playqrt {
namespace {

constexpr int PageStep = 12;

BrowserAction ActOnSelected(const BrowserCursor& cursor, const DirectoryListing& listing, bool record) {
  if (cursor.LastLine < 0) return BrowserAction::None;  // nothing to act on
  // Indexes without a bounds check; HandleBrowserKey has just run UpdateBounds, so a non-negative
  // LastLine means the listing has entries.
  const dirrec& entry = listing.Entries[static_cast<size_t>(cursor.Selected())];
  if (entry.isdir) return BrowserAction::EnterDirectory;
  return record ? BrowserAction::RecordSong : BrowserAction::ChooseSong;
}

}  // namespace

void BrowserCursor::UpdateBounds(const DirectoryListing& listing) {
  const int count = listing.EntryCount();
  // With 22 rows and 30 entries, MaxTop is 8 and LastLine 21; with 5 entries, MaxTop is 0 and
  // LastLine 4; with none, LastLine is -1.
  if (count >= ListRows) {
    MaxTop = count - ListRows;
    LastLine = ListRows - 1;
  } else {
    MaxTop = 0;
    LastLine = count - 1;
  }
}

BrowserAction HandleBrowserKey(BrowserCursor& c, const DirectoryListing& listing, const KeyPress& key) {
  c.UpdateBounds(listing);
  switch (key.sym) {
    case KeyReturn:
      if (AltHeld(key)) return BrowserAction::ToggleFullScreen;
      return ActOnSelected(c, listing, false);
    case KeyS: return ActOnSelected(c, listing, true);
    case KeyEscape: return BrowserAction::Leave;
    case KeyUp:
      if (c.CursorLine > 0) {
        --c.CursorLine;
      } else if (c.TopEntry > 0) {
        --c.TopEntry;
      }
      break;
    case KeyDown:
      if (c.CursorLine < c.LastLine) {
        ++c.CursorLine;
      } else if (c.TopEntry < c.MaxTop) {
        ++c.TopEntry;
      }
      break;
    case KeyHome: c.Reset(); break;
    case KeyEnd: {
      // The last entry ahead of the drive entries.
      if (c.LastLine < 0) break;
      const int drives = listing.DriveCount;
      // With 30 entries, 22 rows and 3 drives, MaxTop is 8, so TopEntry becomes 5 and CursorLine
      // 21, selecting entry 26; with 10 entries and 2 drives, CursorLine becomes 7.
      if (drives < c.MaxTop) {
        c.TopEntry = static_cast<uint16_t>(c.MaxTop - drives);
        c.CursorLine = static_cast<uint8_t>(c.LastLine);
      } else {
        c.TopEntry = 0;
        c.CursorLine = static_cast<uint8_t>(std::max(0, listing.EntryCount() - 1 - drives));
      }
      break;
    }
    case KeyPageUp:
      // A step is taken only when all 12 lines fit: CursorLine 5 and TopEntry 3 leave both
      // unchanged.
      if (c.CursorLine > PageStep - 1) {
        c.CursorLine -= PageStep;
      } else if (c.TopEntry > PageStep - 1) {
        c.TopEntry -= PageStep;
      }
      break;
    case KeyPageDown:
      // Strictly less: with LastLine 21, a CursorLine of 9 does not move, and the step goes to
      // TopEntry if it fits.
      if (c.CursorLine + PageStep < c.LastLine) {
        c.CursorLine += PageStep;
      } else if (c.TopEntry + PageStep < c.MaxTop) {
        c.TopEntry += PageStep;
      }
      break;
    default: break;
  }
  return BrowserAction::None;
}

}  // namespace playqrt
