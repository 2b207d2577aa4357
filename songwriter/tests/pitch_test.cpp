#include "songwriter/pitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace playqrt::songwriter {
namespace {

TEST(Pitch, FrequencyOfFineAndOctave) {
  EXPECT_EQ(PitchFrequency({0, 0}), 16u);
  EXPECT_EQ(PitchFrequency({255, 0}), 31u);
  EXPECT_EQ(PitchFrequency({0, 4}), 256u);
  EXPECT_EQ(PitchFrequency({184, 4}), 440u);
  EXPECT_EQ(PitchFrequency({255, 7}), 4088u);
  EXPECT_EQ(PitchFrequency({7, 1}), 32u);  // floor(263 * 2 / 16)
}

TEST(Pitch, NotesMapToTheNearestPlayablePitch) {
  struct Case {
    const char* note;
    double hz;
    Pitch pitch;
  };
  // Worked by hand: octave o plays floor((256 + fine) * 2^o / 16) Hz, so
  // below octave 4 several fine values share one frequency (the lowest is
  // taken) and above it the steps are 2, 4 and 8 Hz.
  const Case cases[] = {
      {"A4", 440.0, {184, 4}},     // exactly 440
      {"C4", 261.63, {6, 4}},      // 262
      {"A2", 110.0, {184, 2}},     // (256 + 184) / 4 = 110
      {"E1", 41.20, {72, 1}},      // 41: (256 + 72) / 8
      {"C0", 16.35, {0, 0}},       // 16
      {"B0", 30.87, {240, 0}},     // 31: (256 + 240) / 16
      {"C7", 2093.0, {6, 7}},      // 2096, nearer than 2088
      {"B7", 3951.07, {238, 7}},   // 3952
      {"C5", 523.25, {6, 5}},      // 524, nearer than 522
      {"F#6", 1479.98, {114, 6}},  // 1480
  };
  for (const auto& c : cases) {
    auto midi = ParseNoteName(c.note);
    ASSERT_TRUE(midi) << c.note;
    EXPECT_NEAR(NoteFrequency(*midi), c.hz, 0.01) << c.note;
    EXPECT_EQ(NearestPitch(NoteFrequency(*midi)), c.pitch) << c.note;
  }
}

TEST(Pitch, EveryNoteLandsWithinHalfAStepOfItsOctave) {
  // The pitch step of octave o is 2^(o-4) Hz, but never finer than the 1 Hz
  // the increment table resolves.
  for (int midi = 12; midi <= 107; ++midi) {  // C0 .. B7
    double hz = NoteFrequency(midi);
    Pitch p = NearestPitch(hz);
    double step = std::max(1.0, std::ldexp(1.0, p.octave - 4));
    EXPECT_LE(std::fabs(PitchFrequency(p) - hz), step / 2) << "MIDI note " << midi;
    // The octave whose range holds the frequency.
    EXPECT_GE(PitchFrequency(p), 16u << p.octave) << midi;
    EXPECT_LT(PitchFrequency(p), 32u << p.octave) << midi;
  }
  EXPECT_EQ(NearestPitch(3.0), (Pitch{0, 0}));
  EXPECT_EQ(NearestPitch(9000.0), (Pitch{255, 7}));
}

TEST(Pitch, NoteNames) {
  struct Case {
    const char* name;
    int midi;
  };
  const Case good[] = {{"C4", 60},  {"A4", 69}, {"C#4", 61}, {"Db4", 61}, {"B#3", 60},
                       {"Cb4", 59}, {"C-1", 0}, {"G9", 127}, {"E2", 40}};
  for (const auto& c : good) EXPECT_EQ(ParseNoteName(c.name), c.midi) << c.name;
  for (const char* bad : {"H4", "C", "C10", "c4", "Cb-1", "C#", "C##4", "4", ""}) {
    EXPECT_FALSE(ParseNoteName(bad)) << bad;
  }
}

}  // namespace
}  // namespace playqrt::songwriter
