#include "songwriter/pitch.h"

#include <cmath>

namespace playqrt::songwriter {

Pitch NearestPitch(double hz) {
  // Each whole frequency belongs to one octave, and inside an octave several
  // fine values may land on the same frequency; trying all 2048 pitches in
  // rising order is simple and exact, and keeps the lowest fine of a tie.
  Pitch best;
  double bestDistance = INFINITY;
  for (unsigned octave = 0; octave < 8; ++octave) {
    for (unsigned fine = 0; fine < 256; ++fine) {
      Pitch p{static_cast<uint8_t>(fine), static_cast<uint8_t>(octave)};
      double distance = std::fabs(PitchFrequency(p) - hz);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = p;
      }
    }
  }
  return best;
}

double NoteFrequency(int midiNote) { return 440.0 * std::exp2((midiNote - 69) / 12.0); }

std::optional<int> ParseNoteName(std::string_view name) {
  static constexpr int LetterSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return std::nullopt;
  int semitone = LetterSemitones[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  std::string_view octaveText = name.substr(i);
  int octave = 0;
  if (octaveText == "-1") {
    octave = -1;
  } else if (octaveText.size() == 1 && octaveText[0] >= '0' && octaveText[0] <= '9') {
    octave = octaveText[0] - '0';
  } else {
    return std::nullopt;
  }
  int note = 12 * (octave + 1) + semitone;
  if (note < 0) return std::nullopt;
  return note;
}

}  // namespace playqrt::songwriter
