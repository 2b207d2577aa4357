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
  screen.WriteLine("?Audio: " + context.audio.ErrorText() + "  ERROR");
  screen.WriteLine("..press any key to continue..");
  screen.PresentScreen();
  while (!context.keys.PollKey()) context.delay(PassDelayMs);
}

void ResetScrollView(TextScreen& screen, PlayerScreenState& state, uint32_t framePosition) {
  state.LastScrollPos = framePosition;
  state.ShownPos = framePosition;
  BlankViewArea(screen);
  state.ScopeDivisor = 1;
}

// One pass of the loop, after its pause: draw everything, present, then
// at most one key.
void PlayerPass(PlayerContext& context, PlayerScreenState& state, const PlayerLayout& layout,
                DisplaySnapshot& snapshot) {
  Engine& engine = context.engine;
  const Song& song = engine.LoadedSong();
  TextScreen& screen = context.screen;
  const PlayerView& view = context.view;

  DrawScrollStepMarker(screen, state.ScrollStep, engine.PulseFold());
  screen.CurrentAttr = 0x1F;
  state.ShownPos = engine.Position();
  {
    AudioLock lock(context.audio);
    engine.TakeDisplaySnapshot(snapshot);
  }
  AdvanceMarquee(screen, state, song.InfoText);
  DrawWaveEditor(screen, context.waves.CustomWaves[view.EditWave & 1], view.EditHalf);
  DrawPosition(screen, state.ShownPos, song.FrameCount, song.FrameRate);
  for (int v = 0; v < song.VoiceCount; ++v) {
    DrawVoiceLine(screen, v, snapshot.CurrentFrame[v]);
    if (view.ColumnView) DrawVoiceColumn(screen, layout, v, snapshot.CurrentFrame[v], snapshot.Voices[v]);
  }
  PresentWithPlayTime(screen, snapshot.PlayTime);
  if (view.ColumnView) {
    FinishColumnView(screen, state);
  } else {
    // Only the main thread installs wave slots, so it reads them unlocked.
    DrawOscilloscope(screen, state, snapshot, engine.WaveSlotSamples(view.EditWave));
  }

  if (context.keys.PollKey()) {
    ActOnPlayerKey(context, context.keys.KeyEvent);
    RebuildEditedWave(context);
  }
  // A seek back (or a loop to LoopFrame) starts the note history afresh.
  if (state.ShownPos < state.LastScrollPos) ResetScrollView(screen, state, engine.Position());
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
  SetUpPlayerScreen(screen, ShortSongName(songName), engine.LoadedSong(), engine.SampleRate());
  const PlayerLayout layout = MakePlayerLayout(engine.LoadedSong().VoiceCount);
  {
    // The device is paused, but its thread exists: go through the lock.
    AudioLock lock(context.audio);
    engine.ResetPhases();
  }
  BlankViewArea(screen);
  state.ScopeDivisor = 1;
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
