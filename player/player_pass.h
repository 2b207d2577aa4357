#pragma once

// One pass of the player's screen: everything a pass draws, in the player's
// fixed order, from the engine state the pass read. The native player loop
// and the web page both draw through it, so they show the same picture for
// the same state.

#include <cstdint>
#include <string_view>

#include "player/player_screen.h"
#include "song/song.h"
#include "synth/custom_wave.h"
#include "synth/display_snapshot.h"
#include "textscreen/text_screen.h"

namespace playqrt {

// The player's choices that carry over from song to song for the whole run.
struct PlayerView {
  bool ColumnView = true;  // voice columns (true) or oscilloscope in rows 17-49
  int EditWave = 0;        // the custom wave shown, edited and graphed
  int EditHalf = 0;        // the half the digit keys change
};

// The engine state one pass draws: PulseFold and the position as read at the
// start of the pass, then the snapshot taken right after.
struct PassInputs {
  bool PulseFold = true;
  uint32_t Position = 0;
  const DisplaySnapshot& Snapshot;
  // The slot of the edited wave, for the oscilloscope view's wave graph.
  const WaveSlot& EditedSlot;
};

// The screen as a song starts: banner, song line, frame rows, the view area
// blanked and the oscilloscope's range reset. `state` is the song's fresh
// state.
void StartPlayerScreen(TextScreen& screen, PlayerScreenState& state, std::string_view shownName, const Song& song,
                       uint32_t sampleRate);

// Draws one pass and presents it once: marker, marquee, wave editor,
// position, voice lines (and columns), the play time; then the column
// view's after-present steps or the oscilloscope. Sets state.ShownPos.
void DrawPlayerPass(TextScreen& screen, PlayerScreenState& state, const PlayerLayout& layout, const PlayerView& view,
                    const Song& song, const CustomWave& editedWave, const PassInputs& inputs);

// The end of a pass, after its key: a seek back (or a loop to LoopFrame)
// starts the note history afresh at `framePosition`.
void FinishPlayerPass(TextScreen& screen, PlayerScreenState& state, uint32_t framePosition);

}  // namespace playqrt
