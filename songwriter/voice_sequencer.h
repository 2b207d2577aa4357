#pragma once

// Turns one voice's musical events (notes, rests, drum hits, raw frames) into
// its frame records, applying the voice's settings frame by frame: envelope,
// pulse-width sweep, arpeggio, vibrato, retrigger.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "song/song.h"
#include "songwriter/pitch.h"
#include "songwriter/song_writer.h"

namespace playqrt::songwriter {

struct VoiceSettings {
  uint8_t volume = 200;
  uint8_t control = 0;
  uint8_t smoothing = 255;
  uint8_t leftLevel = 0;
  uint8_t rightLevel = 0;
  bool noise = false;
  bool retrigger = false;  // CQV: test bit on a note's first frame
  // Pulse width: fixed at pulseLow while pulsePeriod is 0, otherwise a
  // triangle sweep between pulseLow and pulseHigh taking pulsePeriod frames,
  // running on the voice's own clock across notes and rests.
  uint8_t pulseLow = 128;
  uint8_t pulseHigh = 128;
  uint32_t pulsePeriod = 0;
  // Envelope in frames; sustain is a level 0..255 of the volume. The release
  // takes the last frames of the note and reaches silence on its last frame.
  uint32_t attack = 0;
  uint32_t decay = 0;
  uint8_t sustain = 255;
  uint32_t release = 0;
  std::vector<int> arpeggio;   // semitone steps cycled through while a note sounds
  uint32_t arpeggioSpeed = 1;  // frames per step
  int transpose = 0;           // semitones
  int detune = 0;              // cents
  int vibratoDepth = 0;        // cents, triangle
  uint32_t vibratoPeriod = 0;  // frames
  uint32_t vibratoDelay = 0;   // frames from the note's start
};

enum class Drum { Kick, Snare, HiHat, OpenHat, Tom };

struct VoiceEvent {
  enum class Kind { Note, Rest, Drum, Raw } kind = Kind::Rest;
  int line = 0;  // where the description wrote it, for messages
  uint32_t frames = 0;
  int midiNote = 0;
  Drum drum = Drum::Kick;
  VoiceFrame raw;
  VoiceSettings settings;
};

// A frequency the synthesizer cannot come near, or a note left silent by its
// own settings; carries the event's line.
class SequenceError : public std::runtime_error {
 public:
  SequenceError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

// A note as the description wrote it, for checks of what a song plays: where
// it sounds and the frequency asked for (transposed and detuned, before any
// arpeggio or vibrato), with the pitch that frequency maps to.
struct NoteInfo {
  int voice = 0;
  uint32_t firstFrame = 0;
  uint32_t frames = 0;
  double requestedHz = 0;
  Pitch pitch;
  int line = 0;
};

// The records of voice `voice`, one per frame, events one after another;
// each note is also listed in `notes` when given.
std::vector<VoiceFrame> SequenceVoice(const std::vector<VoiceEvent>& events, Magic magic, int voice = 0,
                                      std::vector<NoteInfo>* notes = nullptr);

}  // namespace playqrt::songwriter
