#include "synth/render_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "synth/tests/reference_render.h"

namespace playqrt {
namespace {

using testing::ReferenceRenderSample;
using testing::StereoSample;

StereoSample SampleAt(const std::vector<uint8_t>& buffer, size_t k) {
  StereoSample s;
  std::memcpy(&s.left, &buffer[4 * k], 2);
  std::memcpy(&s.right, &buffer[4 * k + 2], 2);
  return s;
}

class RenderFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int slot = 0; slot < 2; ++slot) {
      synth.CustomWaves[slot] = DefaultOperators[slot];
      BuildCustomWave(synth, slot);
    }
  }
  Synth synth{InitSynth()};
};

// One voice right after start-up, a 256 Hz tone on the default slot 0.
TEST_F(RenderFramesTest, WorkedExampleWithAndWithoutSmoothing) {
  const struct {
    uint8_t smoothing;
    int outputs[4];
  } cases[] = {{255, {135, 143, 158, 166}}, {63, {33, 60, 84, 104}}};
  for (const auto& c : cases) {
    Synth fresh(InitSynth());
    fresh.WaveTable = synth.WaveTable;
    Voice& v = fresh.Voices[0];
    v.increment = fresh.Tables.IncrementTable[256];
    v.pulseWidth = 128;
    v.volume = 255;
    v.smoothing = c.smoothing;
    v.syncSource = v.ringSource = NoSource;
    std::vector<uint8_t> buffer(16);
    for (int k = 0; k < 4; ++k) {
      RenderFrames(fresh, buffer.data() + 4 * k, 1);
      EXPECT_EQ(v.output, c.outputs[k]) << int{c.smoothing} << " sample " << k;
      const int16_t expected = static_cast<int16_t>(255 * (c.outputs[k] - 128));
      EXPECT_EQ(SampleAt(buffer, k), (StereoSample{expected, expected}));
    }
    EXPECT_EQ(v.lastPhaseByte, 5);
    EXPECT_EQ(v.activePulseWidth, 0);  // no wrap yet
  }
}

TEST_F(RenderFramesTest, EightVoicesAtFullVolumeSumToExactlyTheLowestValue) {
  synth.LastVoice = 7;
  for (Voice& v : synth.Voices) {
    v = Voice{};
    v.volume = 255;
    v.smoothing = 0;  // the output stays at 0: the wave is never below it
    v.syncSource = v.ringSource = NoSource;
    v.leftShift = v.rightShift = 3;
  }
  std::vector<uint8_t> buffer(4);
  RenderFrames(synth, buffer.data(), 1);
  EXPECT_EQ(SampleAt(buffer, 0), (StereoSample{-255 * 128, -255 * 128}));
}

// Random registers and running state, sources included, rendered in runs of
// random length: every sample and the final state must equal the
// per-sample definition.
TEST_F(RenderFramesTest, RunsMatchThePerSampleDefinition) {
  std::mt19937 random(7);
  auto byte = [&] { return static_cast<uint8_t>(random()); };
  for (int trial = 0; trial < 400; ++trial) {
    synth.LastVoice = static_cast<uint8_t>(trial % 8);
    for (Voice& v : synth.Voices) {
      v.increment = random() % 4 == 0 ? random() : synth.Tables.IncrementTable[16 + random() % 4073];
      v.pulseWidth = byte();
      v.volume = byte();
      v.smoothing = random() % 3 == 0 ? 255 : byte();
      v.syncSource = random() % 3 == 0 ? static_cast<uint8_t>(random() % 8) : NoSource;
      v.ringSource = random() % 3 == 0 ? static_cast<uint8_t>(random() % 8) : NoSource;
      v.wave = random() % 2;
      v.noise = random() % 4 == 0;
      v.output = byte();
      v.leftShift = static_cast<uint8_t>(random() % 17);
      v.rightShift = static_cast<uint8_t>(random() % 17);
      v.activePulseWidth = byte();
      v.lastPhaseByte = byte();
      v.waveSample = byte();
      v.wrapped = random() % 2;
      v.phase = random();
    }
    std::array<Voice, 8> expectedVoices = synth.Voices;
    // Single samples and short runs too: the end of a run is where a
    // renderer that works run by run must restore the per-sample state.
    const uint32_t count = 1 + random() % (trial % 4 == 0 ? 3 : 1500);
    std::vector<uint8_t> buffer(4 * count);
    std::vector<int16_t> scope(count);
    RenderFrames(synth, buffer.data(), count, scope.data());
    for (uint32_t k = 0; k < count; ++k) {
      const StereoSample expected =
          ReferenceRenderSample(expectedVoices, synth.LastVoice, synth.Tables, synth.WaveTable);
      ASSERT_EQ(SampleAt(buffer, k), expected) << "trial " << trial << " sample " << k;
      ASSERT_EQ(scope[k], expected.left);
    }
    ASSERT_EQ(synth.Voices, expectedVoices) << "trial " << trial;
  }
}

}  // namespace
}  // namespace playqrt
