#include "player/run_player.h"

#include <memory>

#include "player/player_screen.h"
#include "player/player_text.h"
#include "song/load_song_file.h"

namespace playqrt {
namespace {

constexpr uint32_t PassDelayMs = 50;

// The device could not be opened: two lines where the text cursor stands,
// then wait for any key.
void ShowAudioFailure(PlayerContext& context) {
  TextScreen& screen = context.screen;
  const std::string line = "?Audio: " + context.audio.ErrorText() + "  ERROR";
  if (context.console) *context.console << line << std::endl;
  screen.WriteLine(line);
  screen.WriteLine("..press any key to continue..");
  screen.PresentScreen();
  while (!context.keys.PollKey()) context.delay(PassDelayMs);
}

// One pass of the loop, after its pause: draw everything, present, then
// at most one key.
void PlayerPass(PlayerContext& context, PlayerScreenState& state, const PlayerLayout& layout,
                DisplaySnapshot& snapshot) {
  Engine& engine = context.engine;
  const bool pulseFold = engine.PulseFold();
  const uint32_t position = engine.Position();
  {
    AudioLock lock(context.audio);
    engine.TakeDisplaySnapshot(snapshot);
  }
  const PlayerView& view = context.view;
  // Only the main thread installs wave slots, so it reads them unlocked.
  DrawPlayerPass(context.screen, state, layout, view, engine.LoadedSong(), context.waves.CustomWaves[view.EditWave & 1],
                 {pulseFold, position, snapshot, engine.WaveSlotSamples(view.EditWave)});

  if (context.keys.PollKey()) {
    ActOnPlayerKey(context, context.keys.KeyEvent);
    RebuildEditedWave(context);
  }
  FinishPlayerPass(context.screen, state, engine.Position());
}

}  // namespace

SongStatus RunPlayer(PlayerContext& context, const std::string& songName, bool loopEnabled) {
  Engine& engine = context.engine;
  TextScreen& screen = context.screen;

  FileBytes file = LoadSongFile(songName);
  const SongStatus status = engine.Load(std::move(file.data), file.size);
  if (status != SongStatus::SongOk) return status;
  engine.SetRepeat(loopEnabled ? RepeatForever : PlayOnce);
  // Taken before the device runs: nothing can fail between opening and
  // closing it.
  auto snapshot = std::make_unique<DisplaySnapshot>();

  if (!context.audio.Open(engine)) {
    ShowAudioFailure(context);
    engine.Unload();
    return SongStatus::SongOk;
  }

  PlayerScreenState state;
  StartPlayerScreen(screen, state, ShortSongName(songName), engine.LoadedSong(), engine.SampleRate());
  const PlayerLayout layout = MakePlayerLayout(engine.LoadedSong().VoiceCount);
  {
    // The device is paused, but its thread exists: go through the lock.
    AudioLock lock(context.audio);
    engine.ResetPhases();
  }
  context.audio.Pause(false);

  while (!engine.Ended()) {
    context.delay(PassDelayMs);
    PlayerPass(context, state, layout, *snapshot);
  }
  // The callback reads the song until the device is closed.
  context.audio.Close();
  engine.Unload();
  screen.NewLine();
  return SongStatus::SongOk;
}

}  // namespace playqrt
