#pragma once

// The player screen: banner, song line, info-text marquee, one line per
// voice, the wave editor, and below either the voice columns with their
// note history or the oscilloscope. Every drawing step writes into the
// TextScreen's cells (or, for the oscilloscope, its frame buffer); the
// player loop calls them in its fixed order.

#include <cstdint>
#include <string_view>

#include "song/song.h"
#include "synth/custom_wave.h"
#include "synth/display_snapshot.h"
#include "synth/voice.h"
#include "textscreen/text_screen.h"

namespace playqrt {

// Rows of the screen map.
inline constexpr uint8_t SongLineRow = 1;
inline constexpr uint8_t MarqueeRow = 4;
inline constexpr uint8_t FirstVoiceRow = 7;
inline constexpr uint8_t ViewFirstRow = 17;
inline constexpr uint8_t ViewRowCount = 33;
inline constexpr uint8_t NoteRow = 48;
inline constexpr uint8_t PlayTimeRow = 49;
// The oscilloscope's frame: pixel rows 136 (top border) to 391 (bottom
// border, and the zero level of the wave graph), centre line 264.
inline constexpr int ScopeTopPixelRow = 136;
inline constexpr int ScopeBottomPixelRow = 391;
inline constexpr int ScopeCentrePixelRow = 264;

// How the voice columns share the 80 columns.
struct PlayerLayout {
  bool WideColumns = true;  // 1 to 4 voices
  int ColumnWidth = 80;
  int BarOffset = 7;
  int BarSpacing = 3;
};
PlayerLayout MakePlayerLayout(unsigned voiceCount);

// What the screen keeps between the passes of one song; every song starts
// afresh.
struct PlayerScreenState {
  // The column view scrolls when more than this many frames passed.
  uint8_t ScrollStep = 1;
  // FramePosition as read at the start of the current pass.
  uint32_t ShownPos = 0;
  uint32_t LastScrollPos = 0;
  // The oscilloscope's automatic range: only grows, until the next reset.
  uint16_t ScopeDivisor = 1;
  uint16_t MarqueeTick = 0;
  // Wide enough for any info text the header allows plus the 80 blank steps.
  uint32_t MarqueePos = 0;
};

// Clears the screen and writes the banner, the song line and the frame rows.
void SetUpPlayerScreen(TextScreen& screen, std::string_view shownName, const Song& song, uint32_t sampleRate);

// Two hex digits at the top left: ScrollStep + 1, dark on white while
// PulseFold is on, black on white while it is off.
void DrawScrollStepMarker(TextScreen& screen, uint8_t scrollStep, bool pulseFold);

// Every third call moves the info text in row 4 one column left.
void AdvanceMarquee(TextScreen& screen, PlayerScreenState& state, std::string_view infoText);

// "MM:SS/MM:SS" at the right of the song line.
void DrawPosition(TextScreen& screen, uint32_t shownPos, uint32_t frameCount, uint16_t frameRate);

// The level bar's attribute for cell j (0..62): a colour bit each for the
// volume, the pulse width and the inverted smoothing byte that reach it.
uint8_t LevelBarAttr(const VoiceFrame& frame, int j);
// Row 7 + v: voice number, note, levels, pitch, frame bytes, level bar.
void DrawVoiceLine(TextScreen& screen, int v, const VoiceFrame& frame);
// The voice's column of the column view: labels, the note of row 48 and
// three bars from the voice's registers.
void DrawVoiceColumn(TextScreen& screen, const PlayerLayout& layout, int v, const VoiceFrame& frame,
                     const Voice& voice);

// Rows 14 to 16: the four operators of the edited wave, the edited half in
// light grey, the other in dark grey.
void DrawWaveEditor(TextScreen& screen, const CustomWave& wave, int editHalf);

// Shows the play time in the presented picture only: writes it, presents,
// and blanks the field again.
void PresentWithPlayTime(TextScreen& screen, uint32_t playTime);

// After present in the column view: the two grey lines, the bars taken out
// again, and a scroll of the note history when enough frames passed.
void FinishColumnView(TextScreen& screen, PlayerScreenState& state);

// Blanks rows 17 to 49.
void BlankViewArea(TextScreen& screen);
// Blanks the oscilloscope's pixel rows 136 to 391.
void ClearScopePixels(TextScreen& screen);

// After present in the oscilloscope view: the scope of the last audio
// buffer and the graph of the edited wave slot, straight into the frame
// buffer (shown by the next present).
void DrawOscilloscope(TextScreen& screen, PlayerScreenState& state, const DisplaySnapshot& snapshot,
                      const WaveSlot& wave);

}  // namespace playqrt
