/*
 * Turns one voice's events into one record per frame. SequenceVoice builds a fresh Sequencer and
 * runs the events in order, and each event appends exactly e.frames records to frames_. So
 * frames_.size() is the running frame index, which the pulse sweep and each note's first frame
 * use. Notes work out pitch, pulse width and volume each frame from their settings, rests repeat
 * the last registers at volume 0, drums follow fixed programs, and raw events repeat one record. A
 * frequency outside the playable range throws SequenceError with the event's line.
 */
#include "songwriter/voice_sequencer.h"

#include <cmath>
#include <span>

#include "songwriter/pitch.h"

namespace playqrt::songwriter {
namespace {

// A quarter tone beyond either end still maps onto the end pitch; anything
// further out is a mistake in the description.
constexpr double LowestPlayable = LowestFrequency * 0.9715;
constexpr double HighestPlayable = HighestFrequency * 1.0293;

// 0 -> 1 -> 0 over `period` steps, as a fraction num/den.
struct Fraction {
  int64_t num;
  int64_t den;
};

// For period 5, half is 2, and phases 0..4 give 0/2, 1/2, 3/3, 2/3 and 1/3. With a period of at
// least 2 neither denominator is 0, which is why callers check the period first.
Fraction Triangle(uint64_t t, uint64_t period) {
  uint64_t phase = t % period;
  uint64_t half = period / 2;
  if (phase < half) return {static_cast<int64_t>(phase), static_cast<int64_t>(half)};
  return {static_cast<int64_t>(period - phase), static_cast<int64_t>(period - half)};
}

uint8_t PulseWidthAt(const VoiceSettings& s, uint64_t t) {
  if (s.pulsePeriod < 2) return s.pulseLow;
  Fraction f = Triangle(t, s.pulsePeriod);
  int64_t span = int64_t{s.pulseHigh} - s.pulseLow;
  // Rounded to the nearest step, halves away from pulseLow.
  int64_t offset = (2 * span * f.num + (span >= 0 ? f.den : -f.den)) / (2 * f.den);
  return static_cast<uint8_t>(s.pulseLow + offset);
}

// Envelope level 0..255 of frame k of a note of `length` frames.
uint32_t EnvelopeLevel(const VoiceSettings& s, uint32_t k, uint32_t length) {
  uint32_t level;
  if (k < s.attack) {
    // Frame 0 already has 255 / attack, and the ramp reaches 255 on frame attack - 1.
    level = 255 * (k + 1) / s.attack;
  } else if (k - s.attack < s.decay) {
    uint32_t d = k - s.attack + 1;
    // The last decay frame reaches sustain exactly, since d then equals decay.
    level = 255 - (255 - s.sustain) * d / s.decay;
  } else {
    level = s.sustain;
  }
  // The last `release` frames scale whatever level they had down to 0 on the note's final frame. A
  // release at least as long as the note scales the whole note.
  if (s.release > 0 && length - k <= s.release) {
    uint32_t left = length - 1 - k;  // frames after this one
    level = level * left / s.release;
  }
  return level;
}

double VibratoCents(const VoiceSettings& s, uint32_t k) {
  if (s.vibratoDepth == 0 || s.vibratoPeriod < 2 || k < s.vibratoDelay) return 0;
  // A triangle from -depth to +depth, starting at 0 and rising.
  uint64_t period = s.vibratoPeriod;
  // The quarter-period shift starts the triangle at its midpoint. With period 8, frame
  // vibratoDelay gives t = 2, which is 2/4 and 0 cents; two frames later the vibrato reaches
  // +depth.
  uint64_t t = (k - s.vibratoDelay + period / 4) % period;
  Fraction f = Triangle(t, period);
  return s.vibratoDepth * (2.0 * static_cast<double>(f.num) / static_cast<double>(f.den) - 1.0);
}

struct DrumStep {
  double hz;
  bool noise;
  uint8_t level;
};

// Per-frame programs of the noise drums: a short tone or noise burst whose
// level falls frame by frame.
std::span<const DrumStep> DrumProgram(Drum drum) {
  static constexpr DrumStep Kick[] = {{150, false, 255}, {110, false, 240}, {85, false, 210},
                                      {70, false, 170},  {60, false, 130},  {54, false, 95},
                                      {50, false, 65},   {47, false, 40},   {45, false, 20}};
  static constexpr DrumStep Snare[] = {{220, false, 255}, {2400, true, 230}, {2200, true, 180},
                                       {2000, true, 140}, {1900, true, 105}, {1800, true, 75},
                                       {1700, true, 50},  {1600, true, 30},  {1500, true, 15}};
  static constexpr DrumStep HiHat[] = {{4000, true, 170}, {4000, true, 100}, {4000, true, 50}, {4000, true, 20}};
  static constexpr DrumStep OpenHat[] = {{3600, true, 160}, {3600, true, 140}, {3600, true, 120},
                                         {3600, true, 100}, {3600, true, 80},  {3600, true, 60},
                                         {3600, true, 40},  {3600, true, 25},  {3600, true, 12}};
  static constexpr DrumStep Tom[] = {{200, false, 255}, {175, false, 230}, {155, false, 200},
                                     {140, false, 165}, {128, false, 130}, {120, false, 95},
                                     {114, false, 65},  {110, false, 40},  {107, false, 20}};
  switch (drum) {
    case Drum::Kick: return Kick;
    case Drum::Snare: return Snare;
    case Drum::HiHat: return HiHat;
    case Drum::OpenHat: return OpenHat;
    case Drum::Tom: return Tom;
  }
  // Reached only for a Drum value outside the five cases.
  return Kick;
}

// Level 255 returns the volume unchanged; the product fits in int after promotion.
uint8_t Scale(uint8_t volume, uint32_t level) { return static_cast<uint8_t>(volume * level / 255); }

class Sequencer {
 public:
  Sequencer(Magic magic, int voice, std::vector<NoteInfo>* notes) : magic_(magic), voice_(voice), notes_(notes) {}

  std::vector<VoiceFrame> Run(const std::vector<VoiceEvent>& events) {
    for (const VoiceEvent& e : events) {
      switch (e.kind) {
        case VoiceEvent::Kind::Note: Note(e); break;
        case VoiceEvent::Kind::Rest: Rest(e); break;
        case VoiceEvent::Kind::Drum: DrumHit(e); break;
        case VoiceEvent::Kind::Raw:
          for (uint32_t k = 0; k < e.frames; ++k) Push(e.raw);
          break;
      }
    }
    // Moving frames_ out leaves the Sequencer good for one Run.
    return std::move(frames_);
  }

 private:
  void Push(const VoiceFrame& f) { frames_.push_back(f); }

  uint16_t Word(const VoiceEvent& e, double hz, bool noise) const {
    if (hz < LowestPlayable || hz > HighestPlayable) {
      throw SequenceError(e.line, "frequency " + std::to_string(static_cast<int>(std::lround(hz))) +
                                      " Hz is outside the playable 16..4088 Hz");
    }
    const VoiceSettings& s = e.settings;
    return MakePitchWord(NearestPitch(hz), noise, s.leftLevel, s.rightLevel);
  }

  void CheckAudible(const VoiceEvent& e, uint8_t control) const {
    // CQV's waveform bits are the high nibble, Triangle 0x10 to Noise 0x80; this check applies to
    // CQV only.
    if (magic_ == Magic::Cqv && (control >> 4) == 0) {
      throw SequenceError(e.line, "a CQV control byte without waveform bits (0x10..0x80) silences the voice");
    }
  }

  void Note(const VoiceEvent& e) {
    const VoiceSettings& s = e.settings;
    CheckAudible(e, s.control);
    if (notes_) {
      // The recorded frequency leaves out arpeggio and vibrato. The first frame is the frame count
      // before this note's records are pushed.
      double hz = NoteFrequency(e.midiNote + s.transpose) * std::exp2(s.detune / 1200.0);
      notes_->push_back({voice_, static_cast<uint32_t>(frames_.size()), e.frames, hz, NearestPitch(hz), e.line});
    }
    for (uint32_t k = 0; k < e.frames; ++k) {
      int semitones = e.midiNote + s.transpose;
      // Each arpeggio step lasts arpeggioSpeed frames and the list repeats: 0,12,7 at speed 2 adds
      // 0, 0, 12, 12, 7 and 7 over frames 0..5.
      if (!s.arpeggio.empty()) semitones += s.arpeggio[(k / s.arpeggioSpeed) % s.arpeggio.size()];
      double cents = s.detune + VibratoCents(s, k);
      double hz = NoteFrequency(semitones) * std::exp2(cents / 1200.0);
      uint8_t control = s.control;
      // Only the first frame gets the test bit, so the phase restarts once per note.
      if (s.retrigger && k == 0) control |= CqvControl::Test;
      Push(MakeVoiceFrame(Word(e, hz, s.noise), PulseWidthAt(s, frames_.size()), control,
                          Scale(s.volume, EnvelopeLevel(s, k, e.frames)), s.smoothing));
    }
  }

  // Silence: the voice's last registers with volume 0 (and no test bit, which
  // would hold the phase at 0), so nothing but the loudness changes.
  void Rest(const VoiceEvent& e) {
    const VoiceSettings& s = e.settings;
    // A rest that opens the voice has no frame to copy, so it builds one from a default Pitch and
    // the pan levels.
    VoiceFrame f = frames_.empty() ? MakeVoiceFrame(MakePitchWord({}, false, s.leftLevel, s.rightLevel), 0, s.control,
                                                    0, s.smoothing)
                                   : frames_.back();
    if (magic_ == Magic::Cqv) f.bytes[3] &= static_cast<uint8_t>(~CqvControl::Test);
    f.bytes[4] = 0;
    for (uint32_t k = 0; k < e.frames; ++k) {
      // The pulse sweep keeps running through rests, so the next note carries on from where the
      // sweep stands.
      f.bytes[2] = PulseWidthAt(s, frames_.size());
      Push(f);
    }
  }

  void DrumHit(const VoiceEvent& e) {
    const VoiceSettings& s = e.settings;
    std::span<const DrumStep> program = DrumProgram(e.drum);
    for (uint32_t k = 0; k < e.frames; ++k) {
      // A hit longer than its program repeats the last step, and those extra frames play at volume
      // 0.
      const DrumStep& step = program[std::min<size_t>(k, program.size() - 1)];
      uint8_t control;
      if (magic_ == Magic::Tqv) {
        control = TqvControl::WholeWave;
      } else {
        // Tones on the triangle, restarted by the test bit for the same click
        // on every hit; noise on the noise wave.
        control = step.noise ? CqvControl::Noise | CqvControl::Gate : CqvControl::Triangle | CqvControl::Gate;
        if (k == 0) control |= CqvControl::Test;
      }
      uint8_t volume = k < program.size() ? Scale(s.volume, step.level) : 0;
      Push(MakeVoiceFrame(Word(e, step.hz, step.noise), 128, control, volume, 255));
    }
  }

  Magic magic_;
  int voice_;
  // May be null; then no NoteInfo is recorded.
  std::vector<NoteInfo>* notes_;
  std::vector<VoiceFrame> frames_;
};

}  // namespace

std::vector<VoiceFrame> SequenceVoice(const std::vector<VoiceEvent>& events, Magic magic, int voice,
                                      std::vector<NoteInfo>* notes) {
  return Sequencer(magic, voice, notes).Run(events);
}

}  // namespace playqrt::songwriter
