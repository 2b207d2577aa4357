#include "synth/render_kernels.h"

#include <cstdlib>
#include <cstring>

#include "synth/kernel_targets.h"
#include "synth/render_mix.h"
#include "synth/render_waves.h"

namespace playqrt {
namespace {

bool Always(const CpuFeatures&) { return true; }
[[maybe_unused]] bool WithAvx2(const CpuFeatures& cpu) { return cpu.avx2; }
[[maybe_unused]] bool WithAvx512Vbmi(const CpuFeatures& cpu) { return cpu.avx512vbmi; }

// Slowest first: the last set a CPU runs is the best one for it.
constinit const RenderKernels Table[] = {
    // Plain C++ for any machine: scalar oscillators and mixer.
    {"portable", Always, &PortableVoiceKernels, MixPortable, MixSharesPortable},
#if defined(__SSE2__)
    // What every x86-64 has (and WebAssembly SIMD, through its SSE2
    // headers): the scalar oscillators, a mixer with 8 voices in one register.
    {"baseline", Always, &PortableVoiceKernels, MixSse2, MixSharesSse2},
#endif
#if PLAYQRT_HAVE_X86_KERNELS
    // No shares mixer of its own: the SSE2 one runs on every AVX2 CPU.
    {"avx2", WithAvx2, &Avx2VoiceKernels, MixAvx2, MixSharesSse2},
    {"avx512", WithAvx512Vbmi, &Avx512VoiceKernels, MixAvx512, MixSharesAvx512},
#endif
};

}  // namespace

std::span<const RenderKernels> AllRenderKernels() { return Table; }

const RenderKernels* FindRenderKernels(std::string_view name) {
  for (const RenderKernels& kernels : Table) {
    if (name == kernels.name) return &kernels;
  }
  return nullptr;
}

const RenderKernels& BestRenderKernels(const CpuFeatures& cpu) {
  const RenderKernels* best = &Table[0];
  for (const RenderKernels& kernels : Table) {
    if (kernels.runs(cpu)) best = &kernels;
  }
  return *best;
}

bool RunsHere(const RenderKernels& kernels) {
  static const CpuFeatures cpu = DetectCpuFeatures();
  return kernels.runs(cpu);
}

std::string KernelChoice::Message() const {
  std::string names;
  for (const RenderKernels& set : Table) names += names.empty() ? set.name : std::string(", ") + set.name;
  switch (refusal) {
    case Refusal::None: return {};
    case Refusal::UnknownName:
      return "PLAYQRT_KERNELS=" + requested + ": no such kernel set (this build has " + names + "); using " +
             kernels->name;
    case Refusal::NotOnThisCpu:
      return "PLAYQRT_KERNELS=" + requested + ": this CPU cannot run that kernel set; using " + kernels->name;
  }
  return {};
}

KernelChoice ChooseRenderKernels(const char* requested, const CpuFeatures& cpu) {
  KernelChoice choice;
  choice.kernels = &BestRenderKernels(cpu);
  if (requested == nullptr || *requested == '\0') return choice;
  choice.requested = requested;
  const RenderKernels* named = FindRenderKernels(requested);
  if (named == nullptr) {
    choice.refusal = KernelChoice::Refusal::UnknownName;
  } else if (!named->runs(cpu)) {
    choice.refusal = KernelChoice::Refusal::NotOnThisCpu;
  } else {
    choice.kernels = named;
  }
  return choice;
}

const KernelChoice& DefaultKernelChoice() {
  // Read once: every engine of the process renders with the same set.
#if defined(__EMSCRIPTEN__)
  // A web page has no environment to name a set in, and reading one would
  // make the module import the host's environment calls.
  static const KernelChoice choice = ChooseRenderKernels(nullptr, DetectCpuFeatures());
#else
  static const KernelChoice choice = ChooseRenderKernels(std::getenv("PLAYQRT_KERNELS"), DetectCpuFeatures());
#endif
  return choice;
}

}  // namespace playqrt
