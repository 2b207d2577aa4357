#pragma once

// Which oscillator kernels RenderFrames runs. The program is built for the
// baseline x86-64 (or any other machine); kernels for newer instruction
// sets are built alongside and chosen at run time, so one binary runs
// everywhere and as fast as the machine allows. Every set of kernels gives
// the same samples.

#include <cstdint>

namespace playqrt {

enum class RenderIsa : uint8_t {
  // Portable C++ (with SSE2 for the mixer on x86-64).
  Baseline,
  // AVX-512 with VBMI (64 voice-samples per instruction for the table
  // look-ups): Intel Ice Lake and later, AMD Zen 4 and later.
  Avx512,
};

// The best kernels this CPU (and its operating system) can run.
RenderIsa BestRenderIsa();

}  // namespace playqrt
