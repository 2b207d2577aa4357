/*
 * Draws the page's help into a TextScreen's cells, top to bottom: the banner, a notice, a one-row
 * band framed by half-block rows, a title, the key table, two lines about the buttons and a
 * closing half-block row. One helper fills a whole row with one cell; the other sets the current
 * attribute and writes text.
 */
#include "web/src/idle_screen.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "player/banner_text.h"

namespace playqrt::web {
namespace {

// Row 3's lower halves and row 5's upper halves sit against the band on row 4.
constexpr uint8_t LowerHalfBlock = 0xDC;
constexpr uint8_t UpperHalfBlock = 0xDF;

// An entry with an empty key continues the entry above it.
struct KeyHelp {
  std::string_view key;
  std::string_view action;
};

// The player's key table, as the keys act on the page.
constexpr std::array<KeyHelp, 15> Keys = {{
    {"Escape", "stop the song"},
    {"Return", "play again from the first frame"},
    {"Right, Left", "one second forward or back"},
    {"Tab", "voice columns or oscilloscope and the graph of the edited wave"},
    {"Backspace", "pulse-width folding on or off"},
    {"i, o, p", "mute or unmute voice 1, 2, 3"},
    {"Up, Down", "edit wave 0 or wave 1"},
    {"Space", "edit the other half of the wave"},
    {"1 to 8", "the next value of one field of the edited half:"},
    {"", "oct, amp, wav, env of operator 0 (1-4) and operator 1 (5-8);"},
    {"", "with Shift the previous value, with Ctrl a step of 64"},
    {"q, w", "clear half 0, half 1"},
    {"e, r", "random half 0, half 1"},
    {"t", "swap the two halves"},
    {"Alt+Return", "full screen"},
}};

void FillRow(TextScreen& screen, int row, uint8_t ch, uint8_t attr) {
  std::fill_n(screen.Cells.begin() + row * ScreenColumns, ScreenColumns, MakeCell(ch, attr));
}

// WriteTextAt takes no attribute, so the screen's current one is set first.
void Write(TextScreen& screen, uint8_t col, uint8_t row, uint8_t attr, std::string_view text) {
  screen.CurrentAttr = attr;
  screen.WriteTextAt(col, row, text);
}

}  // namespace

void DrawIdleScreen(TextScreen& screen) {
  screen.CurrentAttr = 0x07;
  screen.ClearScreen();
  Write(screen, 0, 0, 0x0F, BannerText());
  Write(screen, 0, 1, 0x07, "No song is open.");
  FillRow(screen, 3, LowerHalfBlock, 0x09);
  FillRow(screen, 4, ' ', 0x1F);
  Write(screen, 2, 4, 0x1F, "Drop a song on the page, open one with the file picker, or choose an example.");
  FillRow(screen, 5, UpperHalfBlock, 0x09);

  // The key lines fill rows 10 to 24 and the button lines rows 26 and 27, and the closing row is
  // 29, all within the 50 rows.
  uint8_t row = 8;
  Write(screen, 2, row, 0x0F, "Keys while a song plays");
  row += 2;
  for (const KeyHelp& help : Keys) {
    Write(screen, 4, row, 0x0E, help.key);
    Write(screen, 18, row, 0x07, help.action);
    ++row;
  }
  row += 1;
  Write(screen, 2, row++, 0x07, "Below the screen: Play and Pause, Stop (back to the first frame), the slider");
  Write(screen, 2, row++, 0x07, "(the place in the song) and Download WAV (the song as a WAV file, 48000 Hz).");
  FillRow(screen, row + 1, UpperHalfBlock, 0x0F);
}

}  // namespace playqrt::web
