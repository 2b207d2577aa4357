// Searches for voice states on which the fast renderer and the plain
// per-sample transcription of the voice engine disagree: every register and
// every piece of running state from the input, sources wired as the CQV
// mapping does or at random, runs of any length. Each kernel set the
// machine can run renders the same input. Any difference traps.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

#include "synth/render_frames.h"
#include "synth/tests/reference_render.h"
#include "synth/voice_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace playqrt;
  static const SynthTables& tables = InitSynth();
  for (const RenderKernels& kernels : AllRenderKernels()) {
    if (!RunsHere(kernels)) continue;
    FuzzedDataProvider input(data, size);
    auto synth = std::make_unique<Synth>(tables, input.ConsumeIntegralInRange<uint32_t>(8000, 65535));
    synth->Kernels = &kernels;
    for (auto& slot : synth->WaveTable) {
      for (auto& sample : slot) sample = input.ConsumeIntegral<uint8_t>();
    }
    synth->LastVoice = input.ConsumeIntegralInRange<uint8_t>(0, 7);
    const bool cqvWiring = input.ConsumeBool();
    for (int index = 0; index < MaxVoices; ++index) {
      Voice& v = synth->Voices[index];
      auto source = [&] {
        if (!input.ConsumeBool()) return NoSource;
        return cqvWiring ? CqvSource(index) : input.ConsumeIntegralInRange<uint8_t>(0, 7);
      };
      v.increment = input.ConsumeIntegral<uint32_t>();
      v.pulseWidth = input.ConsumeIntegral<uint8_t>();
      v.volume = input.ConsumeIntegral<uint8_t>();
      v.smoothing = input.ConsumeIntegral<uint8_t>();
      v.syncSource = source();
      v.ringSource = source();
      v.wave = input.ConsumeIntegralInRange<uint8_t>(0, 1);
      v.noise = input.ConsumeIntegralInRange<uint8_t>(0, 1);
      v.output = input.ConsumeIntegral<uint8_t>();
      v.leftShift = input.ConsumeIntegralInRange<uint8_t>(0, 16);
      v.rightShift = input.ConsumeIntegralInRange<uint8_t>(0, 16);
      v.activePulseWidth = input.ConsumeIntegral<uint8_t>();
      v.lastPhaseByte = input.ConsumeIntegral<uint8_t>();
      v.waveSample = input.ConsumeIntegral<uint8_t>();
      v.wrapped = input.ConsumeIntegralInRange<uint8_t>(0, 1);
      v.phase = input.ConsumeIntegral<uint32_t>();
    }

    std::array<Voice, MaxVoices> expected = synth->Voices;
    // Several runs in a row, as between the ticks of a song.
    for (int run = 0; run < 3; ++run) {
      const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(1, 3000);
      std::vector<int16_t> buffer(2 * size_t{count});
      std::vector<int16_t> scope(count);
      RenderFrames(*synth, buffer.data(), count, scope.data());
      for (uint32_t k = 0; k < count; ++k) {
        const testing::StereoSample want =
            testing::ReferenceRenderSample(expected, synth->LastVoice, tables, synth->WaveTable);
        const testing::StereoSample got{buffer[2 * size_t{k}], buffer[2 * size_t{k} + 1]};
        if (!(got == want) || scope[k] != want.left) __builtin_trap();
      }
      if (!(synth->Voices == expected)) __builtin_trap();
    }
  }
  return 0;
}
