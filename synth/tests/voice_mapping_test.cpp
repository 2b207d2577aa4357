/*
 * Checks how TQV and CQV control bytes turn a VoiceFrame into a Voice's registers. The tests cover
 * the pulse-width fold and the pulse width, wave slot, sync and ring sources and volume that each
 * control byte yields. They also cover the test bit's phase restart and the pan and mix
 * attenuation taken from the pitch word. Each case starts from a fresh Voice, or from a preset one
 * where the test shows which fields the mapping leaves alone.
 */
#include "synth/voice_mapping.h"

#include <gtest/gtest.h>

namespace playqrt {
namespace {

// Lays out the six record bytes in order: pitch low byte, pitch high byte, pulse width, control,
// volume, smoothing.
VoiceFrame Frame(uint16_t pitch, uint8_t pulseWidth, uint8_t control, uint8_t volume = 200, uint8_t smoothing = 77) {
  return VoiceFrame{{static_cast<uint8_t>(pitch), static_cast<uint8_t>(pitch >> 8), pulseWidth, control, volume,
                     smoothing}};
}

TEST(VoiceMapping, FoldSpreadsThePulseWidth) {
  // 200 folds to 255 − 200 = 55, then 2 · 55 + 1 = 111.
  const std::pair<int, int> folds[] = {{0, 1}, {255, 1}, {127, 255}, {128, 255}, {200, 111}, {10, 21}};
  for (auto [in, out] : folds) EXPECT_EQ(FoldPulseWidth(static_cast<uint8_t>(in)), out) << in;
}

TEST(VoiceMapping, TqvControlBytes) {
  IncrementTable tables;
  BuildIncrementTable(tables, 48000);
  const struct {
    uint8_t control, pulseWidth;
    bool fold;
    uint8_t expectedPulseWidth, expectedFrameByte;
  } cases[] = {
      {0x20, 17, true, 128, 128}, {0x10, 17, true, 0, 0},     {0x00, 200, true, 111, 200},
      {0x00, 200, false, 200, 200}, {0x41, 200, true, 200, 200},
  };
  for (const auto& c : cases) {
    // Pitch 0x0904 gives pitch byte 4, octave 9 & 7 = 1 and bit 11 set, hence the noise flag 1
    // checked below.
    VoiceFrame frame = Frame(0x0904, c.pulseWidth, c.control);
    Voice voice;
    // Preset to 1 so the check below shows that TQV resets the slot to 0.
    voice.wave = 1;
    // Only control 0 folds: 0x41 keeps 200, and 0x10 and 0x20 also rewrite the frame's byte.
    MapTqvVoice(frame, voice, false, {tables, 0, c.fold});
    EXPECT_EQ(voice.pulseWidth, c.expectedPulseWidth) << int{c.control};
    EXPECT_EQ(frame.PulseWidth(), c.expectedFrameByte) << int{c.control};
    EXPECT_EQ(voice.wave, 0);
    EXPECT_EQ(voice.syncSource, NoSource);
    EXPECT_EQ(voice.ringSource, NoSource);
    EXPECT_EQ(voice.noise, 1);
    EXPECT_EQ(voice.increment, PhaseIncrement(tables, 4, 1));
    EXPECT_EQ(voice.volume, 200);
    EXPECT_EQ(voice.smoothing, 77);
  }
}

TEST(VoiceMapping, CqvControlBytes) {
  IncrementTable tables;
  BuildIncrementTable(tables, 48000);
  const struct {
    uint8_t control;
    int voiceIndex;
    uint8_t wave, pulseWidth, volume, sync, ring;
  } cases[] = {
      {0x41, 0, 0, 111, 200, NoSource, NoSource},  // pulse with gate: folded
      {0x14, 1, 1, 128, 200, NoSource, 0},        // triangle with ring
      {0x22, 2, 1, 0, 200, 1, NoSource},          // sawtooth with sync
      {0x00, 3, 7, 200, 0, NoSource, NoSource},   // silent, slot unchanged
      {0x30, 4, 7, 200, 200, NoSource, NoSource},
      {0x81, 5, 1, 200, 200, NoSource, NoSource},
      {0x76, 7, 1, 255, 200, 6, 6},  // ring forces 128, then the fold
      {0x06, 6, 7, 128, 0, NoSource, NoSource},  // voice 6 has no source
      {0xC0, 0, 1, 111, 200, NoSource, NoSource},
      {0x90, 0, 7, 200, 200, NoSource, NoSource},
  };
  for (const auto& c : cases) {
    // Pitch 0x3123 has bit 11 clear (no noise), left pan code 0 and right pan code 3.
    VoiceFrame frame = Frame(0x3123, 200, c.control);
    Voice voice;
    voice.wave = 7;  // shows whether the mapping set a slot
    voice.phase = 0x12345678;
    voice.lastPhaseByte = 0x34;
    // lastVoice 7 adds a mix shift of 3, and the fold is on. For 0x76 on voice 7 both sources are
    // voice 6, and the ring bit forces 128, which the fold turns into 255. Voice 6 itself gets
    // NoSource.
    MapCqvVoice(frame, voice, c.voiceIndex, false, {tables, 7, true});
    SCOPED_TRACE(::testing::Message() << "control " << std::hex << int{c.control});
    EXPECT_EQ(voice.wave, c.wave);
    EXPECT_EQ(voice.pulseWidth, c.pulseWidth);
    EXPECT_EQ(voice.volume, c.volume);
    EXPECT_EQ(voice.syncSource, c.sync);
    EXPECT_EQ(voice.ringSource, c.ring);
    EXPECT_EQ(voice.phase, 0x12345678u);  // no test bit
    // Level codes 0 (left) and 3 (right) with the 8-voice attenuation.
    EXPECT_EQ(voice.leftShift, 3);
    EXPECT_EQ(voice.rightShift, 16);
    EXPECT_EQ(voice.noise, 0);
  }
}

TEST(VoiceMapping, CqvTestBitRestartsThePhase) {
  IncrementTable tables;
  BuildIncrementTable(tables, 48000);
  // Control 0x48 is the test bit plus waveform nibble 4 (pulse alone, slot 0); the fold is off, so
  // the width stays 90.
  VoiceFrame frame = Frame(0x0100, 90, 0x48);
  Voice voice;
  voice.phase = 0xABCDEF;
  voice.lastPhaseByte = 0xCD;
  MapCqvVoice(frame, voice, 0, false, {tables, 0, false});
  EXPECT_EQ(voice.phase, 0u);
  EXPECT_EQ(voice.lastPhaseByte, 0);
  EXPECT_EQ(voice.pulseWidth, 90);
}

TEST(VoiceMapping, MuteSilencesAndLevelCodesAttenuate) {
  IncrementTable tables;
  BuildIncrementTable(tables, 48000);
  const struct {
    uint16_t pitch;
    uint8_t lastVoice, left, right;
  } levels[] = {{0x0000, 0, 0, 0},  {0x4000, 0, 1, 0},    {0x8000, 1, 4, 1},
                {0x2000, 4, 3, 6},  {0xF000, 0, 16, 16}, {0x1000, 7, 3, 4}};
  // Pitch bits 14..15 pick the left pan code and 12..13 the right; each adds MixShifts[lastVoice]
  // and clamps at 16. For example, 0x1000 with lastVoice 7 gives left 0 + 3 and right 1 + 3 = 4.
  for (const auto& c : levels) {
    // Control 0x11 has a nonzero waveform nibble, so the zero volume comes from the mute alone.
    VoiceFrame frame = Frame(c.pitch, 0, 0x11);
    Voice voice;
    MapCqvVoice(frame, voice, 0, true, {tables, c.lastVoice, true});
    EXPECT_EQ(voice.volume, 0);
    EXPECT_EQ(voice.leftShift, c.left) << std::hex << c.pitch;
    EXPECT_EQ(voice.rightShift, c.right) << std::hex << c.pitch;
    VoiceFrame tqv = Frame(c.pitch, 0, 0);
    MapTqvVoice(tqv, voice, true, {tables, c.lastVoice, true});
    EXPECT_EQ(voice.volume, 0);
    EXPECT_EQ(voice.leftShift, c.left);
  }
}

}  // namespace
}  // namespace playqrt
