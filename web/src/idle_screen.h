#pragma once

// What the page's screen shows while no song is open: the player's banner
// and frame rows around a short help, how to open a song and the player's
// keys, on the same 80x50 text screen the player draws.

#include "textscreen/text_screen.h"

namespace playqrt::web {

// Clears the screen and writes the help into its cells; the caller presents.
void DrawIdleScreen(TextScreen& screen);

}  // namespace playqrt::web
