#pragma once

// The kernel sets RenderFrames can run, in one table. A set is the
// oscillator kernel for every combination of a voice's run-time flags and
// the mixer; the program is built for its baseline CPU, the sets for newer
// instruction sets are built alongside (each kernel function carries its
// own target attribute), and the set to run is chosen once, when the
// program first makes a Synth. Every set gives the same samples.
//
// Adding a set: write its kernels (a voice kernel template and a mixer
// function), add an entry to the table in render_kernels.cpp with the CPU
// features it needs, and the tests, the render fuzzer and the benchmarks
// run it wherever the machine can.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "synth/cpu_features.h"

namespace playqrt {

struct Synth;
struct WaveRecord;
struct MixerLanes;

// Advances voice v (a Plain or Sourced step of the render plan) by n
// samples and records them (render_waves.h).
using VoiceKernel = void (*)(Synth& synth, int v, uint32_t n, WaveRecord& record);

// The voice kernels of a set, one for each combination of a step's flags.
using VoiceKernels = std::array<VoiceKernel, 16>;

// The entry of VoiceKernels for a voice: whether it has a ring source, a
// sync source, takes its wave positions from the noise table, and records
// its wraps because another voice syncs to it.
constexpr unsigned VoiceKernelIndex(bool ring, bool sync, bool noise, bool recordWraps) {
  return unsigned{ring} | unsigned{sync} << 1 | unsigned{noise} << 2 | unsigned{recordWraps} << 3;
}

// The 16 instances of Kernel::Run<Ring, Sync, Noise, RecordWraps>, each at
// its VoiceKernelIndex: the one place where run-time flags become template
// arguments.
template <typename Kernel>
constexpr VoiceKernels MakeVoiceKernels() {
  return []<size_t... I>(std::index_sequence<I...>) {
    return VoiceKernels{&Kernel::template Run<(I & 1) != 0, (I & 2) != 0, (I & 4) != 0, (I & 8) != 0>...};
  }(std::make_index_sequence<16>{});
}

// Mixes n samples of the wave record's rows (render_mix.h) into n stereo
// frames at lr: left, right, as host-order 16-bit values.
using MixKernel = void (*)(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr);

// The same that also writes each voice's own share: shares[v], when not
// null, gets voice v's 2 x n values (left, right); lr, when not null, the
// mix, which is the 16-bit sum of the shares. The caller gives no
// destination to voices above LastVoice.
using MixSharesKernel = void (*)(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr,
                                 int16_t* const* shares);

struct RenderKernels {
  // As PLAYQRT_KERNELS names it.
  const char* name;
  // Whether a CPU with these features can run the set.
  bool (*runs)(const CpuFeatures& cpu);
  const VoiceKernels* voice;
  MixKernel mix;
  MixSharesKernel mixShares;
};

// Every set this build has, slowest first.
std::span<const RenderKernels> AllRenderKernels();

// The set of that name, or null.
const RenderKernels* FindRenderKernels(std::string_view name);

// The fastest set a CPU with these features runs.
const RenderKernels& BestRenderKernels(const CpuFeatures& cpu);

// Whether this machine runs the set.
bool RunsHere(const RenderKernels& kernels);

// The set chosen for a request (PLAYQRT_KERNELS): the one named when the
// CPU runs it, otherwise the best one and why the request was refused.
struct KernelChoice {
  enum class Refusal : uint8_t { None, UnknownName, NotOnThisCpu };
  const RenderKernels* kernels = nullptr;
  Refusal refusal = Refusal::None;
  // The request as given (empty for none), for the message.
  std::string requested;

  // One line for the user when the request was refused, empty otherwise.
  std::string Message() const;
};

// `requested` null or empty: the best set.
KernelChoice ChooseRenderKernels(const char* requested, const CpuFeatures& cpu);

// The choice every Synth starts with: PLAYQRT_KERNELS and this CPU, read
// once, on first use. The core says nothing itself: the programs and the
// library report Message() (on standard error) when it is not empty.
const KernelChoice& DefaultKernelChoice();

}  // namespace playqrt
