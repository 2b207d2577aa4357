#pragma once

// The interactive player: plays one song through the audio device while
// the main thread draws the player screen about twenty times a second and
// takes the user's keys.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "player/audio_device.h"
#include "player/player_pass.h"
#include "player/wave_editor.h"
#include "synth/engine.h"
#include "textscreen/keyboard.h"
#include "textscreen/text_screen.h"

namespace playqrt {

struct PlayerContext {
  Engine& engine;
  WaveEditorState& waves;
  TextScreen& screen;
  Keyboard& keys;
  std::function<void(uint32_t)> delay;
  AudioDevice& audio;
  PlayerView& view;
  // Where a sound device that cannot be opened is reported as well, before
  // the key is awaited: a script that started the player for one song
  // learns it at once, not only a user at the window. None in the browser.
  std::ostream* console = nullptr;
};

// Loads and checks `songName` and plays it until Escape or, without
// `loopEnabled`, until its last frame has been played. Returns the song's
// status: SongOk when it was played (also when the audio device could not
// be opened: then two message lines are shown and a key is awaited),
// otherwise the reason the song was rejected, without the device opened or
// anything shown. The device is closed and the engine has let go of the
// song when it returns. A failing file operation throws FileFailure.
SongStatus RunPlayer(PlayerContext& context, const std::string& songName, bool loopEnabled);

// What a key press does (the player's key table); the edited wave slot is
// rebuilt by RebuildEditedWave afterwards, whatever the key.
void ActOnPlayerKey(PlayerContext& context, const KeyPress& key);

// Masks the edited wave's operators, builds its slot aside and swaps it in
// under the audio lock.
void RebuildEditedWave(PlayerContext& context);

}  // namespace playqrt
