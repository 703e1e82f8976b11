#pragma once

// What the compiler offers the engine's block routines, decided once for every engine file.
//
// The block routines work on small vectors of doubles, one biquad section (or one sample) per
// lane. With GCC and clang these are the compilers' vector extensions: the baseline build turns
// them into SSE2 instructions, and a second copy of the block routines, compiled for AVX2 and
// chosen at run time on processors that have it, into 256-bit ones. Every lane operation is the
// IEEE operation of its scalar form (no fused multiply-add, no reassociation), so all copies give
// results identical to the per-sample arithmetic. Other compilers (or a build that defines
// BROVANTA_ENGINE_PLAIN_ARRAYS) get plain arrays processed lane by lane.
#if defined(__GNUC__) && ! defined(BROVANTA_ENGINE_PLAIN_ARRAYS)
 #define BROVANTA_ENGINE_VECTOR_EXTENSIONS 1
 #define BROVANTA_ENGINE_INLINE inline __attribute__ ((always_inline))
 #define BROVANTA_ENGINE_LAMBDA_INLINE __attribute__ ((always_inline))
 #define BROVANTA_ENGINE_COLD __attribute__ ((noinline, cold))
 // Two samples per loop turn let the compiler alternate the registers of the shifting filter
 // memories instead of copying them.
 #define BROVANTA_ENGINE_UNROLL_TWICE _Pragma ("GCC unroll 2")
#else
 #define BROVANTA_ENGINE_VECTOR_EXTENSIONS 0
 #define BROVANTA_ENGINE_INLINE inline
 #define BROVANTA_ENGINE_LAMBDA_INLINE
 #define BROVANTA_ENGINE_COLD
 #define BROVANTA_ENGINE_UNROLL_TWICE
#endif

// On x86 the block routines are also built for AVX2 and for AVX-512 processors, and the widest
// the processor has is chosen at run time (see Dispatch.cpp).
#if BROVANTA_ENGINE_VECTOR_EXTENSIONS && (defined(__x86_64__) || defined(__i386__))
 #define BROVANTA_ENGINE_AVX2 1
 #define BROVANTA_ENGINE_AVX512_TARGET "avx2,avx512f,avx512vl,avx512dq"
#else
 #define BROVANTA_ENGINE_AVX2 0
#endif
