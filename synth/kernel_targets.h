#pragma once

// Whether this compiler builds the x86-64 kernel sets (AVX2, AVX-512): GCC
// and clang compile single functions for an instruction set the rest of the
// program does not assume, with a target attribute.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLAYQRT_HAVE_X86_KERNELS 1
#else
#define PLAYQRT_HAVE_X86_KERNELS 0
#endif
