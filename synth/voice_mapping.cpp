/*
 * Turns one song frame's record for a voice into that voice's oscillator registers, under either
 * of two control-byte layouts. Both layouts share SetPitchAndLevels, which decodes the pitch word
 * into the phase increment, the noise flag and the per-side attenuation. The CQV path also picks
 * the wave slot and the sync and ring sources, and it can restart the phase. MapFrame reads the
 * mutes and fold option, then applies the chosen mapping to each voice in turn, rewriting the
 * frame's pulse-width byte where the control byte fixes it.
 */
#include "synth/voice_mapping.h"

#include <algorithm>
#include <array>

namespace playqrt {
namespace {

// Attenuation shift per two-bit pan code; the largest code gives 16, the same cap
// SetPitchAndLevels clamps to.
constexpr std::array<uint8_t, 4> PanShifts = {0, 1, 3, 16};
// Attenuation by voice count, indexed by LastVoice: with it the mix of any
// register values fits in 16 bits.
constexpr std::array<uint8_t, 8> MixShifts = {0, 1, 2, 2, 3, 3, 3, 3};
// Voices 0, 1, 2 take 2, 0, 1; voices 3, 4, 5 take 5, 3, 4; voice 7 takes 6.
constexpr std::array<uint8_t, 8> SourceTable = {2, 0, 1, 5, 3, 4, NoSource, 6};

// Pitch word layout: bits 0..7 pitch, 8..10 octave, 11 noise, 12..13 right pan code, 14..15 left
// pan code. Example: 0x8000 with lastVoice 1 gives left 3 + 1 = 4 and right 0 + 1 = 1.
void SetPitchAndLevels(const VoiceFrame& frame, Voice& voice, const MappingContext& context) {
  const uint16_t pitch = frame.PitchWord();
  voice.increment = PhaseIncrement(context.increments, static_cast<uint8_t>(pitch), static_cast<uint8_t>((pitch >> 8) & 7));
  voice.noise = (pitch >> 11) & 1;
  const int mix = MixShifts[context.lastVoice & 7];
  // The clamp keeps the shift at 16 at most: code 3 plus a mix shift of 3 would otherwise give 19.
  voice.leftShift = static_cast<uint8_t>(std::min(PanShifts[pitch >> 14] + mix, 16));
  voice.rightShift = static_cast<uint8_t>(std::min(PanShifts[(pitch >> 12) & 3] + mix, 16));
}

}  // namespace

uint8_t FoldPulseWidth(uint8_t pulseWidth) {
  // Reflects the top half onto the bottom, so 127 and 128 both become 127 before doubling.
  if (pulseWidth > 127) pulseWidth = static_cast<uint8_t>(255 - pulseWidth);
  return static_cast<uint8_t>(2 * pulseWidth + 1);
}

uint8_t CqvSource(int v) { return SourceTable[v & 7]; }

void MapTqvVoice(VoiceFrame& frame, Voice& voice, bool muted, const MappingContext& context) {
  const uint8_t c = frame.Control();
  // Only the exact values 0x10 and 0x20 force the width, and the fold below applies only when the
  // control is exactly 0.
  if (c == 0x10) frame.PulseWidth() = 0;
  if (c == 0x20) frame.PulseWidth() = 128;
  SetPitchAndLevels(frame, voice, context);
  voice.volume = muted ? 0 : frame.Volume();
  voice.syncSource = NoSource;
  voice.ringSource = NoSource;
  voice.wave = 0;
  voice.pulseWidth = frame.PulseWidth();
  voice.smoothing = frame.Smoothing();
  if (context.pulseFold && c == 0) voice.pulseWidth = FoldPulseWidth(voice.pulseWidth);
}

void MapCqvVoice(VoiceFrame& frame, Voice& voice, int v, bool muted, const MappingContext& context) {
  const uint8_t c = frame.Control();
  // The waveform bits are the high nibble.
  const uint8_t t = c >> 4;
  if (c & 0x08) {  // test bit: restart the oscillator
    voice.phase = 0;
    voice.lastPhaseByte = 0;
  }
  // The waveform bits (triangle, sawtooth, pulse, noise from bit 4 up)
  // choose the wave slot; triangle or sawtooth alone also fix the pulse
  // width. Combinations not listed keep the slot of the previous frame.
  if (t == 1) {
    frame.PulseWidth() = 128;
    voice.wave = 1;
  }
  if (t == 2) {
    frame.PulseWidth() = 0;
    voice.wave = 1;
  }
  // Order matters: t & 4 sets slot 1 for any combination with pulse, then t == 4 (pulse alone)
  // overrides it to 0.
  if (t & 4) voice.wave = 1;
  if (t == 4) voice.wave = 0;
  if (t == 8) voice.wave = 1;
  voice.syncSource = (c & 0x02) ? CqvSource(v) : NoSource;
  if (c & 0x04) {
    voice.ringSource = CqvSource(v);
    // This runs after the triangle and sawtooth cases, so with both bits set the ring's 128 wins.
    frame.PulseWidth() = 128;
  } else {
    voice.ringSource = NoSource;
  }
  SetPitchAndLevels(frame, voice, context);
  // A control byte with no waveform bit silences the voice, as does the mute.
  voice.volume = (t == 0 || muted) ? 0 : frame.Volume();
  voice.pulseWidth = frame.PulseWidth();
  voice.smoothing = frame.Smoothing();
  // Folding runs last, on the width the control bits already forced: a ring-forced 128 becomes
  // 255.
  if (context.pulseFold && (c & 0x40)) voice.pulseWidth = FoldPulseWidth(voice.pulseWidth);
}

void MapFrame(Synth& synth, bool cqvMapping) {
  // Read once per frame, so every voice of this frame sees the same fold setting.
  const MappingContext context{synth.Increments, synth.LastVoice, synth.PulseFold.load(std::memory_order_relaxed)};
  // Inclusive: LastVoice is the highest voice index.
  for (int v = 0; v <= synth.LastVoice; ++v) {
    const bool muted = synth.VoiceMute[v].load(std::memory_order_relaxed);
    if (cqvMapping) {
      MapCqvVoice(synth.CurrentFrame[v], synth.Voices[v], v, muted, context);
    } else {
      MapTqvVoice(synth.CurrentFrame[v], synth.Voices[v], muted, context);
    }
  }
}

}  // namespace playqrt
