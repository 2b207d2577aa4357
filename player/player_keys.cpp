// The player's key table.
#include <array>

#include "player/player_screen.h"
#include "player/run_player.h"
#include "player/wave_editor.h"

namespace playqrt {
namespace {

// Reads the engine's current mute flag and sets its opposite, so the key toggles whatever state
// the engine holds.
void ToggleMute(Engine& engine, int voice) { engine.SetVoiceMute(voice, !engine.VoiceMuted(voice)); }

// Applies an edit to the 16 operator bytes of the edited wave.
template <typename Edit>
void EditWaveBytes(PlayerContext& context, Edit edit) {
  // EditWave & 1 keeps the index at 0 or 1 whatever the view holds. The edit works on a 16-byte
  // copy, which is written back with SetWaveBytes.
  CustomWave& wave = context.waves.CustomWaves[context.view.EditWave & 1];
  std::array<uint8_t, 16> bytes = WaveBytes(wave);
  edit(OperatorBytes(bytes));
  SetWaveBytes(wave, bytes);
}

// Seeks by one second of song; the steps never leave the song: past the end
// goes to the first frame, and so does a step back from within the first
// second.
uint32_t SeekForward(uint32_t position, uint32_t rate, uint32_t frameCount) {
  // For example, at rate 50 with frameCount 120: from 60 the seek goes to 110, and from 100 it
  // goes to 0 because 150 is not below 120.
  return position + rate < frameCount ? position + rate : 0;
}
// Only a position strictly above rate moves back by rate. With rate 50, position 120 goes to 70,
// while 50 and 40 both go to 0.
uint32_t SeekBack(uint32_t position, uint32_t rate) { return position > rate ? position - rate : 0; }

}  // namespace

// Handles one key press against the loaded song. Engine and view changes take effect at once; wave
// edits change only the CustomWave bytes.
void ActOnPlayerKey(PlayerContext& context, const KeyPress& key) {
  Engine& engine = context.engine;
  const Song& song = engine.LoadedSong();
  PlayerView& view = context.view;
  std::mt19937& random = context.waves.Random;
  const uint16_t sym = key.sym;
  const uint32_t rate = song.FrameRate;
  switch (sym) {
    case KeyEscape: engine.Stop(); break;
    case KeyReturn:
      // Alt+Return calls SetScreenMode(true); Return alone restarts the song at frame 0.
      if (AltHeld(key)) {
        context.screen.SetScreenMode(true);
      } else {
        engine.SetPosition(0);
      }
      break;
    case KeyRight: engine.SetPosition(SeekForward(engine.Position(), rate, song.FrameCount)); break;
    case KeyLeft: engine.SetPosition(SeekBack(engine.Position(), rate)); break;
    // The cells and scope pixels are blanked so that nothing drawn by the previous view stays on
    // screen.
    case KeyTab:
      view.ColumnView = !view.ColumnView;
      BlankViewArea(context.screen);
      ClearScopePixels(context.screen);
      break;
    case KeyBackspace: engine.SetPulseFold(!engine.PulseFold()); break;
    case KeyI: ToggleMute(engine, 0); break;
    case KeyO: ToggleMute(engine, 1); break;
    case KeyP: ToggleMute(engine, 2); break;
    case KeyUp: view.EditWave = 0; break;
    case KeyDown: view.EditWave = 1; break;
    case KeySpace: view.EditHalf = 1 - view.EditHalf; break;
    // sym - Key1 is the byte index given to ChangeOperatorByte, with Key1 giving 0. Shift and Ctrl
    // are passed along as its two flags.
    case Key1: case Key2: case Key3: case Key4:
    case Key5: case Key6: case Key7: case Key8:
      EditWaveBytes(context, [&](OperatorBytes bytes) {
        ChangeOperatorByte(bytes, view.EditHalf, sym - Key1, ShiftHeld(key), CtrlHeld(key));
      });
      break;
    case KeyQ: EditWaveBytes(context, [](OperatorBytes bytes) { ClearHalf(bytes, 0); }); break;
    case KeyW: EditWaveBytes(context, [](OperatorBytes bytes) { ClearHalf(bytes, 1); }); break;
    case KeyE: EditWaveBytes(context, [&](OperatorBytes bytes) { RandomizeHalf(bytes, 0, random); }); break;
    case KeyR: EditWaveBytes(context, [&](OperatorBytes bytes) { RandomizeHalf(bytes, 1, random); }); break;
    case KeyT: EditWaveBytes(context, [](OperatorBytes bytes) { SwapHalves(bytes); }); break;
    default: break;
  }
}

// MaskOperators and ComputeCustomWave run before the lock is taken. The lock is held only while
// the slot is installed, so the audio callback cannot run during the install.
void RebuildEditedWave(PlayerContext& context) {
  const int slot = context.view.EditWave & 1;
  CustomWave& wave = context.waves.CustomWaves[slot];
  MaskOperators(wave);
  const WaveSlot samples = ComputeCustomWave(wave, context.engine.Tables());
  AudioLock lock(context.audio);
  context.engine.InstallWaveSlot(slot, samples);
}

}  // namespace playqrt
