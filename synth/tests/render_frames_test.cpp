#include "synth/render_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <ostream>
#include <random>
#include <vector>

#include "synth/tests/reference_render.h"
#include "synth/voice_mapping.h"

namespace playqrt {
namespace {

using testing::ReferenceRenderSample;
using testing::StereoSample;

StereoSample SampleAt(const std::vector<int16_t>& buffer, size_t k) { return {buffer[2 * k], buffer[2 * k + 1]}; }

}  // namespace

// Failures name the set.
void PrintTo(const RenderKernels* kernels, std::ostream* out) { *out << kernels->name; }

namespace {

// Every test runs with each kernel set of the build that this machine can
// run.
class RenderFramesTest : public ::testing::TestWithParam<const RenderKernels*> {
 protected:
  void SetUp() override {
    if (!RunsHere(*GetParam())) GTEST_SKIP() << "this CPU cannot run the " << GetParam()->name << " kernels";
    synth.Kernels = GetParam();
    for (int slot = 0; slot < 2; ++slot) synth.WaveTable[slot] = ComputeCustomWave(DefaultOperators[slot], synth.Tables);
  }
  Synth synth{InitSynth(), 48000};
};

// One voice right after start-up, a 256 Hz tone on the default slot 0.
TEST_P(RenderFramesTest, WorkedExampleWithAndWithoutSmoothing) {
  const struct {
    uint8_t smoothing;
    int outputs[4];
  } cases[] = {{255, {135, 143, 158, 166}}, {63, {33, 60, 84, 104}}};
  for (const auto& c : cases) {
    Synth fresh(InitSynth(), 48000);
    fresh.Kernels = GetParam();
    fresh.WaveTable = synth.WaveTable;
    Voice& v = fresh.Voices[0];
    v.increment = fresh.Increments[256];
    v.pulseWidth = 128;
    v.volume = 255;
    v.smoothing = c.smoothing;
    v.syncSource = v.ringSource = NoSource;
    std::vector<int16_t> buffer(8);
    for (int k = 0; k < 4; ++k) {
      RenderFrames(fresh, buffer.data() + 2 * k, 1);
      EXPECT_EQ(v.output, c.outputs[k]) << int{c.smoothing} << " sample " << k;
      const int16_t expected = static_cast<int16_t>(255 * (c.outputs[k] - 128));
      EXPECT_EQ(SampleAt(buffer, k), (StereoSample{expected, expected}));
    }
    EXPECT_EQ(v.lastPhaseByte, 5);
    EXPECT_EQ(v.activePulseWidth, 0);  // no wrap yet
  }
}

TEST_P(RenderFramesTest, EightVoicesAtFullVolumeSumToExactlyTheLowestValue) {
  synth.LastVoice = 7;
  for (Voice& v : synth.Voices) {
    v = Voice{};
    v.volume = 255;
    v.smoothing = 0;  // the output stays at 0: the wave is never below it
    v.syncSource = v.ringSource = NoSource;
    v.leftShift = v.rightShift = 3;
  }
  std::vector<int16_t> buffer(2);
  RenderFrames(synth, buffer.data(), 1);
  EXPECT_EQ(SampleAt(buffer, 0), (StereoSample{-255 * 128, -255 * 128}));
}

// A lower source acts in the same sample, a higher one a sample later.
TEST_P(RenderFramesTest, HardSyncFollowsTheVoiceOrder) {
  synth.LastVoice = 2;
  for (Voice& v : synth.Voices) {
    v = Voice{};
    v.increment = 0x10000;  // one phase byte per sample
    v.syncSource = v.ringSource = NoSource;
  }
  // Voices 0 and 2 wrap in the first sample; voice 1 is mid-cycle.
  synth.Voices[0].phase = synth.Voices[2].phase = 0x00FF0000;
  synth.Voices[0].lastPhaseByte = synth.Voices[2].lastPhaseByte = 0xFF;
  synth.Voices[1].phase = 0x00400000;
  synth.Voices[1].lastPhaseByte = 0x40;
  synth.Voices[1].syncSource = 0;
  synth.Voices[0].syncSource = 2;
  std::vector<int16_t> buffer(4);
  RenderFrames(synth, buffer.data(), 1);
  EXPECT_EQ(synth.Voices[0].wrapped, 1);
  EXPECT_EQ(synth.Voices[0].phase, 0x01000000u);  // voice 2's wrap not seen yet
  EXPECT_EQ(synth.Voices[1].phase, 0u);           // reset with voice 0's wrap
  RenderFrames(synth, buffer.data() + 2, 1);
  EXPECT_EQ(synth.Voices[0].phase, 0u);  // voice 2's wrap, one sample late
  EXPECT_EQ(synth.Voices[1].phase, 0x10000u);
}

// Voice 0 takes bit 7 from voice 2, which is above LastVoice and holds a
// wave sample with bit 7 set: its stored phase byte always has bit 7, its
// own never, so it wraps in every sample after the first and latches the
// pulse width. Voice 1, synced to it, stays at phase 0 and plays the wave at
// WarpTable[0][activePulseWidth] (second half: position 256).
TEST_P(RenderFramesTest, RingBitAndSyncEverySample) {
  synth.LastVoice = 1;
  for (Voice& v : synth.Voices) {
    v = Voice{};
    v.increment = 0x8000;
    v.smoothing = 255;
    v.syncSource = v.ringSource = NoSource;
  }
  synth.Voices[2].waveSample = 0x80;
  synth.Voices[0].ringSource = 2;
  synth.Voices[0].pulseWidth = 77;
  synth.Voices[1].syncSource = 0;
  synth.Voices[1].activePulseWidth = 128;
  synth.Voices[1].pulseWidth = 5;  // never latched: voice 1 never wraps
  std::vector<int16_t> buffer(2 * 50);
  RenderFrames(synth, buffer.data(), 1);
  EXPECT_EQ(synth.Voices[0].wrapped, 0);
  EXPECT_EQ(synth.Voices[0].lastPhaseByte, 0x80);
  RenderFrames(synth, buffer.data(), 49);
  EXPECT_EQ(synth.Voices[0].wrapped, 1);
  EXPECT_EQ(synth.Voices[0].activePulseWidth, 77);
  EXPECT_EQ(synth.Voices[1].phase, 0u);
  EXPECT_EQ(synth.Voices[1].activePulseWidth, 128);
  synth.WaveTable[0][256] = 201;
  RenderFrames(synth, buffer.data(), 1);
  EXPECT_EQ(synth.Voices[1].waveSample, 201);
  EXPECT_EQ(synth.Voices[1].output, 201);
}

// Random registers and running state, sources included, rendered in runs of
// random length: every sample, every voice's share where asked, and the
// final state must equal the per-sample definition.
TEST_P(RenderFramesTest, RunsMatchThePerSampleDefinition) {
  std::mt19937 random(7);
  auto byte = [&] { return static_cast<uint8_t>(random()); };
  for (int trial = 0; trial < 800; ++trial) {
    synth.LastVoice = static_cast<uint8_t>(trial % 8);
    for (Voice& v : synth.Voices) {
      v.increment = random() % 4 == 0 ? static_cast<uint32_t>(random()) : synth.Increments[16 + random() % 4073];
      v.pulseWidth = byte();
      v.volume = byte();
      v.smoothing = random() % 3 == 0 ? 255 : byte();
      // Every other trial wires the sources as the CQV mapping does (the
      // engine has a loop of its own for that), the others at random.
      auto source = [&] {
        if (random() % 3 != 0) return NoSource;
        return trial % 2 ? static_cast<uint8_t>(random() % 8) : CqvSource(static_cast<int>(&v - synth.Voices.data()));
      };
      v.syncSource = source();
      v.ringSource = source();
      v.wave = random() % 2;
      v.noise = random() % 4 == 0;
      v.output = byte();
      v.leftShift = static_cast<uint8_t>(random() % 17);
      v.rightShift = static_cast<uint8_t>(random() % 17);
      v.activePulseWidth = byte();
      v.lastPhaseByte = byte();
      v.waveSample = byte();
      v.wrapped = random() % 2;
      v.phase = static_cast<uint32_t>(random());
    }
    // Now and then a wave slot changes between runs, as a wave edit does:
    // nothing built from the old bytes may serve the new ones.
    if (trial % 5 == 4) {
      for (int edit = 0; edit < 3; ++edit) synth.WaveTable[random() % 2][random() % WaveLength] = byte();
    }
    std::array<Voice, 8> expectedVoices = synth.Voices;
    // Single samples and short runs too: the end of a run is where a
    // renderer that works run by run must restore the per-sample state.
    const uint32_t count = static_cast<uint32_t>(1 + random() % (trial % 4 == 0 ? 3 : 1500));
    std::vector<int16_t> buffer(2 * count);
    std::vector<int16_t> scope(count);
    // A third of the trials also take every voice's share, into rows of
    // exactly their length (some voices none); of those, every other one
    // without the mix.
    const bool withShares = trial % 3 == 2;
    const bool withMix = !withShares || trial % 2 == 0;
    std::vector<std::vector<int16_t>> shareRows(MaxVoices);
    int16_t* shares[MaxVoices] = {};
    for (int v = 0; v <= synth.LastVoice && withShares; ++v) {
      if (random() % 5 == 0) continue;
      shareRows[v].resize(2 * size_t{count});
      shares[v] = shareRows[v].data();
    }
    RenderFrames(synth, withMix ? buffer.data() : nullptr, count, withMix ? scope.data() : nullptr,
                 withShares ? shares : nullptr);
    for (uint32_t k = 0; k < count; ++k) {
      std::array<StereoSample, 8> expectedShares;
      const StereoSample expected =
          ReferenceRenderSample(expectedVoices, synth.LastVoice, synth.Tables, synth.WaveTable, &expectedShares);
      if (withMix) {
        ASSERT_EQ(SampleAt(buffer, k), expected) << "trial " << trial << " sample " << k;
        ASSERT_EQ(scope[k], expected.left);
      }
      for (int v = 0; v < MaxVoices; ++v) {
        if (!shares[v]) continue;
        ASSERT_EQ((StereoSample{shares[v][2 * k], shares[v][2 * k + 1]}), expectedShares[v])
            << "trial " << trial << " voice " << v << " sample " << k;
      }
    }
    ASSERT_EQ(synth.Voices, expectedVoices) << "trial " << trial;
  }
}

// The vector mixers step later samples from the lowest and the highest
// output at once and take those once the real output meets them: a voice
// with heavy smoothing may never meet them, one with none meets them at
// once, and a falling output meets the low bound only late. Each mix of
// these, with noise and with a square wave, must give every sample and the
// last outputs of the per-sample definition.
TEST_P(RenderFramesTest, SmoothingOfEveryStrengthSideBySide) {
  const struct {
    const char* name;
    uint8_t smoothing[MaxVoices];
  } cases[] = {
      {"all heavy", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"one heavy among none", {255, 255, 255, 0, 255, 255, 255, 255}},
      {"every strength", {0, 1, 2, 31, 127, 128, 254, 255}},
      {"none", {255, 255, 255, 255, 255, 255, 255, 255}},
  };
  std::mt19937 random(11);
  for (const auto& c : cases) {
    for (int start : {0, 255}) {
      synth.LastVoice = 7;
      for (int index = 0; index < MaxVoices; ++index) {
        Voice& v = synth.Voices[index];
        v = Voice{};
        v.increment = synth.Increments[200 + 300 * index];
        v.pulseWidth = 100;
        v.volume = 255;
        v.smoothing = c.smoothing[index];
        v.noise = index % 3 == 1;
        v.output = static_cast<uint8_t>(start);
        v.phase = static_cast<uint32_t>(random());
      }
      const std::array<Voice, 8> before = synth.Voices;
      std::array<Voice, 8> expectedVoices = before;
      const uint32_t count = 64 * 40 + 17;
      std::vector<int16_t> buffer(2 * count);
      RenderFrames(synth, buffer.data(), count);
      for (uint32_t k = 0; k < count; ++k) {
        const StereoSample expected =
            ReferenceRenderSample(expectedVoices, synth.LastVoice, synth.Tables, synth.WaveTable);
        ASSERT_EQ(SampleAt(buffer, k), expected) << c.name << " from " << start << ", sample " << k;
      }
      ASSERT_EQ(synth.Voices, expectedVoices) << c.name << " from " << start;
    }
  }
}

std::vector<const RenderKernels*> EverySet() {
  std::vector<const RenderKernels*> sets;
  for (const RenderKernels& kernels : AllRenderKernels()) sets.push_back(&kernels);
  return sets;
}

INSTANTIATE_TEST_SUITE_P(Kernels, RenderFramesTest, ::testing::ValuesIn(EverySet()),
                         [](const ::testing::TestParamInfo<const RenderKernels*>& kernels) {
                           return std::string(kernels.param->name);
                         });

}  // namespace
}  // namespace playqrt
