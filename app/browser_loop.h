#pragma once

#include <functional>
#include <string>

#include "app/windowed_session.h"
#include "browser/browser_screen.h"
#include "synth/engine.h"

namespace playqrt {

// Plays one song chosen in the browser (looping until the user leaves the
// player) and returns the song's status.
using PlayChosenSong = std::function<SongStatus(const std::string& songName)>;

// The browser loop of the windowed mode: shows the browser, plays or records
// the chosen song, and shows the browser again with the same highlight, until
// the user leaves it with Escape. A song the player rejects, a song file that
// cannot be read and a recording that cannot be written are reported in the
// red box; the browser then comes back.
void RunBrowserLoop(FileBrowser& browser, Engine& engine, WindowedSession& session, const PlayChosenSong& play);

}  // namespace playqrt
