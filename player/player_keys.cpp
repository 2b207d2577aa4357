// The player's key table.
#include <array>

#include "player/player_screen.h"
#include "player/run_player.h"
#include "player/wave_editor.h"

namespace playqrt {
namespace {

void Toggle(std::atomic<bool>& flag) { flag.store(!flag.load(std::memory_order_relaxed), std::memory_order_relaxed); }

// Applies an edit to the 16 operator bytes of the edited wave.
template <typename Edit>
void EditWaveBytes(PlayerContext& context, Edit edit) {
  CustomWave& wave = context.synth.CustomWaves[context.view.EditWave & 1];
  std::array<uint8_t, 16> bytes = WaveBytes(wave);
  edit(OperatorBytes(bytes));
  SetWaveBytes(wave, bytes);
}

// Seeks by one second of song; the steps never leave the song: past the end
// goes to the first frame, and so does a step back from within the first
// second.
uint32_t SeekForward(uint32_t position, uint32_t rate, uint32_t frameCount) {
  return position + rate < frameCount ? position + rate : 0;
}
uint32_t SeekBack(uint32_t position, uint32_t rate) { return position > rate ? position - rate : 0; }

}  // namespace

void ActOnPlayerKey(PlayerContext& context, const SDL_Event& key) {
  Song& song = context.song;
  Synth& synth = context.synth;
  PlayerView& view = context.view;
  const SDLKey sym = key.key.keysym.sym;
  const uint32_t rate = song.FrameRate;
  switch (sym) {
    case SDLK_ESCAPE: song.SongEnded = true; break;
    case SDLK_RETURN:
      if (AltHeld(key)) {
        context.screen.SetScreenMode(true);
      } else {
        song.FramePosition = 0;
      }
      break;
    case SDLK_RIGHT: song.FramePosition = SeekForward(song.FramePosition, rate, song.FrameCount); break;
    case SDLK_LEFT: song.FramePosition = SeekBack(song.FramePosition, rate); break;
    case SDLK_TAB:
      view.ColumnView = !view.ColumnView;
      BlankViewArea(context.screen);
      ClearScopePixels(context.screen);
      break;
    case SDLK_BACKSPACE: Toggle(synth.PulseFold); break;
    case SDLK_i: Toggle(synth.VoiceMute[0]); break;
    case SDLK_o: Toggle(synth.VoiceMute[1]); break;
    case SDLK_p: Toggle(synth.VoiceMute[2]); break;
    case SDLK_UP: view.EditWave = 0; break;
    case SDLK_DOWN: view.EditWave = 1; break;
    case SDLK_SPACE: view.EditHalf = 1 - view.EditHalf; break;
    case SDLK_1: case SDLK_2: case SDLK_3: case SDLK_4:
    case SDLK_5: case SDLK_6: case SDLK_7: case SDLK_8:
      EditWaveBytes(context, [&](OperatorBytes bytes) {
        ChangeOperatorByte(bytes, view.EditHalf, sym - SDLK_1, ShiftHeld(key), CtrlHeld(key));
      });
      break;
    case SDLK_q: EditWaveBytes(context, [](OperatorBytes bytes) { ClearHalf(bytes, 0); }); break;
    case SDLK_w: EditWaveBytes(context, [](OperatorBytes bytes) { ClearHalf(bytes, 1); }); break;
    case SDLK_e: EditWaveBytes(context, [&](OperatorBytes bytes) { RandomizeHalf(bytes, 0, synth.Random); }); break;
    case SDLK_r: EditWaveBytes(context, [&](OperatorBytes bytes) { RandomizeHalf(bytes, 1, synth.Random); }); break;
    case SDLK_t: EditWaveBytes(context, [](OperatorBytes bytes) { SwapHalves(bytes); }); break;
    default: break;
  }
}

void RebuildEditedWave(PlayerContext& context) {
  Synth& synth = context.synth;
  const int slot = context.view.EditWave & 1;
  MaskOperators(synth.CustomWaves[slot]);
  const WaveSlot samples = ComputeCustomWave(synth.CustomWaves[slot], synth.Tables);
  AudioLock lock(context.audio);
  InstallWaveSlot(synth, slot, samples);
}

}  // namespace playqrt
