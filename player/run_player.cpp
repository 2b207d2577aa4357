#include "player/run_player.h"

#include <memory>

#include "player/player_screen.h"
#include "player/player_text.h"
#include "song/load_song_file.h"
#include "synth/display_snapshot.h"

namespace playqrt {
namespace {

constexpr uint32_t PassDelayMs = 50;

// On every way out the synth forgets the song before its buffer goes.
class SongRelease {
 public:
  SongRelease(Synth& synth, Song& song) : synth_(synth), song_(song) {}
  ~SongRelease() {
    synth_.PlayingSong = nullptr;
    song_.Release();
  }
  SongRelease(const SongRelease&) = delete;
  SongRelease& operator=(const SongRelease&) = delete;

 private:
  Synth& synth_;
  Song& song_;
};

// The device is closed before the song is released: RenderAudio reads the
// frames until then.
class OpenDevice {
 public:
  explicit OpenDevice(AudioDevice& audio) : audio_(audio) {}
  ~OpenDevice() { audio_.Close(); }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

 private:
  AudioDevice& audio_;
};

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
  Synth& synth = context.synth;
  Song& song = context.song;
  TextScreen& screen = context.screen;
  const PlayerView& view = context.view;

  DrawScrollStepMarker(screen, state.ScrollStep, synth.PulseFold.load(std::memory_order_relaxed));
  screen.CurrentAttr = 0x1F;
  state.ShownPos = song.FramePosition.load(std::memory_order_relaxed);
  {
    AudioLock lock(context.audio);
    TakeDisplaySnapshot(synth, snapshot);
  }
  AdvanceMarquee(screen, state, song.InfoText);
  DrawWaveEditor(screen, synth.CustomWaves[view.EditWave & 1], view.EditHalf);
  DrawPosition(screen, state.ShownPos, song.FrameCount, song.FrameRate);
  for (int v = 0; v < song.VoiceCount; ++v) {
    DrawVoiceLine(screen, v, snapshot.CurrentFrame[v]);
    if (view.ColumnView) DrawVoiceColumn(screen, layout, v, snapshot.CurrentFrame[v], snapshot.Voices[v]);
  }
  PresentWithPlayTime(screen, snapshot.PlayTime);
  if (view.ColumnView) {
    FinishColumnView(screen, state);
  } else {
    // Only the main thread writes the wave table, so it reads it unlocked.
    DrawOscilloscope(screen, state, snapshot, synth.WaveTable[view.EditWave & 1]);
  }

  if (context.keys.PollKey()) {
    ActOnPlayerKey(context, context.keys.KeyEvent);
    RebuildEditedWave(context);
  }
  // A seek back (or a loop to LoopFrame) starts the note history afresh.
  if (state.ShownPos < state.LastScrollPos) {
    ResetScrollView(screen, state, song.FramePosition.load(std::memory_order_relaxed));
  }
}

}  // namespace

SongStatus RunPlayer(PlayerContext& context, const std::string& songName, bool loopEnabled) {
  Synth& synth = context.synth;
  Song& song = context.song;
  TextScreen& screen = context.screen;
  SongRelease release(synth, song);

  LoadSongFile(song, songName);
  song.SongEnded = false;
  const SongStatus status = PrepareSong(song, true);
  if (status != SongStatus::SongOk) return status;

  PlayerScreenState state;
  const std::string shownName = ShortSongName(songName);
  song.FramePosition = 0;
  synth.LoopEnabled = loopEnabled;
  AttachSong(synth, song);

  if (!context.audio.Open(synth)) {
    ShowAudioFailure(context);
    return SongStatus::SongOk;
  }
  OpenDevice device(context.audio);

  SetUpPlayerScreen(screen, shownName, song);
  const PlayerLayout layout = MakePlayerLayout(song.VoiceCount);
  {
    // The device is paused, but its thread exists: go through the lock.
    AudioLock lock(context.audio);
    for (int v = 0; v <= synth.LastVoice; ++v) synth.Voices[v].phase = 0;
  }
  BlankViewArea(screen);
  state.ScopeDivisor = 1;
  context.audio.Pause(false);

  auto snapshot = std::make_unique<DisplaySnapshot>();
  while (!song.SongEnded.load(std::memory_order_relaxed)) {
    context.delay(PassDelayMs);
    PlayerPass(context, state, layout, *snapshot);
  }
  screen.NewLine();
  return SongStatus::SongOk;
}

}  // namespace playqrt
