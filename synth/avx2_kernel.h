#pragma once

// What the AVX2 kernel files share: the intrinsics and the target attribute
// each kernel function carries. Only those functions are compiled for AVX2;
// the rest of the program stays baseline x86-64, and render_kernels.cpp runs
// them only on a CPU (and system) that has AVX2. They use nothing beyond
// AVX2 itself: no BMI, no FMA.

#include "synth/kernel_targets.h"

#if PLAYQRT_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

#define AVX2_KERNEL __attribute__((target("avx2")))
