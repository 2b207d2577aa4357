#pragma once

// Plays the list: opens each song, hands it to the deck, acts on the keys,
// keeps the status line up to date, and moves on when the song ends.

#include <string>
#include <vector>

#include "tools/qrtplay/audio_output.h"
#include "tools/qrtplay/console.h"
#include "tools/qrtplay/keyboard.h"
#include "tools/qrtplay/options.h"

namespace qrtplay {

struct PlayResult {
  size_t played = 0;    // songs that were opened and started
  size_t rejected = 0;  // songs reported as "song: reason"
};

// Throws playqrt::StopRequested on a stop signal, playqrt::FileFailure when
// the file output fails.
PlayResult PlayList(const std::vector<std::string>& songs, const Options& options, Deck& deck, AudioOutput& output,
                    Keyboard& keyboard, Console& console);

}  // namespace qrtplay
