#pragma once

// What the AVX-512 kernel files share: whether this compiler can build them,
// the intrinsics, and the target attribute each kernel function carries. Only
// those functions are compiled for AVX-512; the rest of the program stays
// baseline x86-64, and render_kernels.cpp runs them only on a CPU that has them.
// Include it from the kernel files only: it turns off a warning for them.

#include "synth/kernel_targets.h"

#if PLAYQRT_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

// g++ 12 reports the _mm*_undefined_* values its own AVX-512 intrinsics
// start from as uninitialized wherever they are inlined (GCC bug 105593,
// fixed in 13); the warning says nothing about the kernels' code.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define AVX512_KERNEL __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512cd,avx512dq")))
