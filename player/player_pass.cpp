/*
 * Draws the player screen for one song in three steps. StartPlayerScreen sets the screen up once.
 * DrawPlayerPass draws and presents each pass from the inputs read for that pass. FinishPlayerPass
 * runs after the pass's key has been handled. All three share the song's PlayerScreenState:
 * DrawPlayerPass sets ShownPos, FinishColumnView moves LastScrollPos forward, and FinishPlayerPass
 * compares the two to notice a jump back.
 */
#include "player/player_pass.h"

namespace playqrt {
namespace {

// Sets both marks to the same position, so the column view waits more than ScrollStep frames
// before its next scroll. It also blanks the view area and puts the oscilloscope's range back to
// 1.
void ResetScrollView(TextScreen& screen, PlayerScreenState& state, uint32_t framePosition) {
  state.LastScrollPos = framePosition;
  state.ShownPos = framePosition;
  BlankViewArea(screen);
  state.ScopeDivisor = 1;
}

}  // namespace

void StartPlayerScreen(TextScreen& screen, PlayerScreenState& state, std::string_view shownName, const Song& song,
                       uint32_t sampleRate) {
  SetUpPlayerScreen(screen, shownName, song, sampleRate);
  BlankViewArea(screen);
  state.ScopeDivisor = 1;
}

void DrawPlayerPass(TextScreen& screen, PlayerScreenState& state, const PlayerLayout& layout, const PlayerView& view,
                    const Song& song, const CustomWave& editedWave, const PassInputs& inputs) {
  const DisplaySnapshot& snapshot = inputs.Snapshot;
  DrawScrollStepMarker(screen, state.ScrollStep, inputs.PulseFold);
  screen.CurrentAttr = 0x1F;
  state.ShownPos = inputs.Position;
  AdvanceMarquee(screen, state, song.InfoText);
  DrawWaveEditor(screen, editedWave, view.EditHalf);
  DrawPosition(screen, state.ShownPos, song.FrameCount, song.FrameRate);
  for (int v = 0; v < song.VoiceCount; ++v) {
    DrawVoiceLine(screen, v, snapshot.CurrentFrame[v]);
    // Voice lines are drawn in both views; the columns only in the column view.
    if (view.ColumnView) DrawVoiceColumn(screen, layout, v, snapshot.CurrentFrame[v], snapshot.Voices[v]);
  }
  PresentWithPlayTime(screen, snapshot.PlayTime);
  // Both branches come after PresentWithPlayTime. What they draw only reaches the screen with the
  // next pass's present.
  if (view.ColumnView) {
    FinishColumnView(screen, state);
  } else {
    DrawOscilloscope(screen, state, snapshot, inputs.EditedSlot);
  }
}

void FinishPlayerPass(TextScreen& screen, PlayerScreenState& state, uint32_t framePosition) {
  // A position below the last scroll mark means the song moved back. For example, with
  // LastScrollPos 500 and a seek back to 450, the history restarts at framePosition.
  if (state.ShownPos < state.LastScrollPos) ResetScrollView(screen, state, framePosition);
}

}  // namespace playqrt
