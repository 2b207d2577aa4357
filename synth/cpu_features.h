#pragma once

// What this CPU and its operating system let the render kernels use. The
// CPU reports its instruction sets with cpuid; the operating system says
// with xgetbv which register files it saves on a thread switch. A set whose
// registers the system does not save cannot run, however new the CPU.

#include <cstdint>

namespace playqrt {

struct CpuFeatures {
  // AVX2 with the ymm registers saved.
  bool avx2 = false;
  // AVX-512 F, BW, VL, DQ, CD and VBMI with the zmm and mask registers saved.
  bool avx512vbmi = false;

  bool operator==(const CpuFeatures&) const = default;
};

// The cpuid and xgetbv words the features are read from.
struct CpuidWords {
  uint32_t leaf1Ecx = 0;
  uint32_t leaf7Ebx = 0;  // 0 when the CPU has no leaf 7
  uint32_t leaf7Ecx = 0;
  uint64_t xcr0 = 0;      // 0 when the system has not enabled xgetbv (OSXSAVE)
};

CpuFeatures FeaturesOf(const CpuidWords& words);

// This machine's features (none on a CPU other than x86-64).
CpuFeatures DetectCpuFeatures();

}  // namespace playqrt
