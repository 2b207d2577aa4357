// The player's key table.
#include <array>

#include "player/player_screen.h"
#include "player/run_player.h"
#include "player/wave_editor.h"

namespace playqrt {
namespace {

void ToggleMute(Engine& engine, int voice) { engine.SetVoiceMute(voice, !engine.VoiceMuted(voice)); }

// Applies an edit to the 16 operator bytes of the edited wave.
template <typename Edit>
void EditWaveBytes(PlayerContext& context, Edit edit) {
  CustomWave& wave = context.waves.CustomWaves[context.view.EditWave & 1];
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
  Engine& engine = context.engine;
  const Song& song = engine.LoadedSong();
  PlayerView& view = context.view;
  std::mt19937& random = context.waves.Random;
  const SDLKey sym = key.key.keysym.sym;
  const uint32_t rate = song.FrameRate;
  switch (sym) {
    case SDLK_ESCAPE: engine.Stop(); break;
    case SDLK_RETURN:
      if (AltHeld(key)) {
        context.screen.SetScreenMode(true);
      } else {
        engine.SetPosition(0);
      }
      break;
    case SDLK_RIGHT: engine.SetPosition(SeekForward(engine.Position(), rate, song.FrameCount)); break;
    case SDLK_LEFT: engine.SetPosition(SeekBack(engine.Position(), rate)); break;
    case SDLK_TAB:
      view.ColumnView = !view.ColumnView;
      BlankViewArea(context.screen);
      ClearScopePixels(context.screen);
      break;
    case SDLK_BACKSPACE: engine.SetPulseFold(!engine.PulseFold()); break;
    case SDLK_i: ToggleMute(engine, 0); break;
    case SDLK_o: ToggleMute(engine, 1); break;
    case SDLK_p: ToggleMute(engine, 2); break;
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
    case SDLK_e: EditWaveBytes(context, [&](OperatorBytes bytes) { RandomizeHalf(bytes, 0, random); }); break;
    case SDLK_r: EditWaveBytes(context, [&](OperatorBytes bytes) { RandomizeHalf(bytes, 1, random); }); break;
    case SDLK_t: EditWaveBytes(context, [](OperatorBytes bytes) { SwapHalves(bytes); }); break;
    default: break;
  }
}

void RebuildEditedWave(PlayerContext& context) {
  const int slot = context.view.EditWave & 1;
  CustomWave& wave = context.waves.CustomWaves[slot];
  MaskOperators(wave);
  const WaveSlot samples = ComputeCustomWave(wave, context.engine.Tables());
  AudioLock lock(context.audio);
  context.engine.InstallWaveSlot(slot, samples);
}

}  // namespace playqrt
