#include "synth/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define PLAYQRT_HAVE_CPUID 1
#endif

namespace playqrt {

CpuFeatures FeaturesOf(const CpuidWords& words) {
  auto has = [](uint64_t word, uint64_t bits) { return (word & bits) == bits; };
  // xmm and ymm state (bits 1, 2); with opmask, upper zmm and zmm16-31
  // state (bits 5, 6, 7) for AVX-512.
  const bool ymmSaved = has(words.xcr0, 0x6);
  const bool zmmSaved = has(words.xcr0, 0xE6);
  const bool avx = has(words.leaf1Ecx, 1u << 28);
  const bool avx2 = avx && has(words.leaf7Ebx, 1u << 5);
  // F (16), DQ (17), CD (28), BW (30), VL (31); VBMI is bit 1 of ECX.
  const uint32_t avx512Ebx = (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30) | (1u << 31);
  CpuFeatures features;
  features.avx2 = avx2 && ymmSaved;
  features.avx512vbmi = avx2 && zmmSaved && has(words.leaf7Ebx, avx512Ebx) && has(words.leaf7Ecx, 1u << 1);
  return features;
}

CpuFeatures DetectCpuFeatures() {
#if PLAYQRT_HAVE_CPUID
  CpuidWords words;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return {};
  words.leaf1Ecx = ecx;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    words.leaf7Ebx = ebx;
    words.leaf7Ecx = ecx;
  }
  // xgetbv is only there once the system set OSXSAVE (ECX bit 27).
  if (words.leaf1Ecx & (1u << 27)) {
    uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    words.xcr0 = uint64_t{high} << 32 | low;
  }
  return FeaturesOf(words);
#else
  return {};
#endif
}

}  // namespace playqrt
