#pragma once

// Notes and the pitches the synthesizer can play. A pitch is a fine value and
// an octave; the voice plays the whole-hertz frequency
// floor((256 + fine) * 2^octave / 16), from 16 Hz (fine 0, octave 0) to
// 4088 Hz (fine 255, octave 7).

#include <cstdint>
#include <optional>
#include <string_view>

namespace playqrt::songwriter {

struct Pitch {
  uint8_t fine = 0;
  uint8_t octave = 0;  // 0..7

  bool operator==(const Pitch&) const = default;
};

inline constexpr uint32_t LowestFrequency = 16;
inline constexpr uint32_t HighestFrequency = 4088;

// The frequency in Hz the synthesizer plays for `pitch`.
constexpr uint32_t PitchFrequency(Pitch pitch) { return ((256u + pitch.fine) << (pitch.octave & 7u)) >> 4; }

// The pitch whose frequency lies nearest to `hz`; of two equally near ones
// the lower. Frequencies outside 16..4088 Hz give the nearest end.
Pitch NearestPitch(double hz);

// Equal temperament with A4 (MIDI note 69) at 440 Hz.
double NoteFrequency(int midiNote);

// "C4" is MIDI note 60, "A4" 69; a '#' or 'b' after the letter raises or
// lowers by a semitone ("C#4", "Db4", "B#3"). Octaves -1 to 9. Nothing for
// anything else.
std::optional<int> ParseNoteName(std::string_view name);

}  // namespace playqrt::songwriter
