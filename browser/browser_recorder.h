#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "synth/engine.h"
#include "textscreen/keyboard.h"
#include "textscreen/text_screen.h"

namespace playqrt {

// Renders the song file `songName` (in the current directory) into
// `chosenName` + ".wav" next to it as fast as it can, showing the progress
// in a green box, then "Recording Done". A rejected song shows its message in
// a red box until a key is pressed and creates no file. The WAV file appears
// only when complete, replacing any file of that name. A failing file
// operation throws FileFailure.
void RecordFromBrowser(Engine& engine, TextScreen& screen, Keyboard& keys, const std::function<void(uint32_t)>& delay,
                       const std::string& songName, const std::string& chosenName);

}  // namespace playqrt
