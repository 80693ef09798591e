#pragma once

// The one place that decides which vector instructions the engine's hand-written paths use.
// Every file with such a path includes this header and tests the choice as VESPERINE_SSE2():
// a function-like macro, so that a file which forgets the include fails to compile instead of
// quietly building its scalar form (and the engine builds with -Wundef, so that the name tested
// without its parentheses fails too). VESPERINE_FORCE_SCALAR (the build option of that name)
// turns every vector path off, so the scalar forms are built and tested on any machine.

#if defined(VESPERINE_FORCE_SCALAR) && VESPERINE_FORCE_SCALAR
#define VESPERINE_SSE2() 0
#elif defined(__SSE2__) || defined(_M_X64)
#define VESPERINE_SSE2() 1
#else
#define VESPERINE_SSE2() 0
#endif

#if VESPERINE_SSE2()
#include <emmintrin.h>
#endif

// The AVX2 forms are compiled into one file of their own (Avx2Kernels.cpp, built for AVX2 when
// the VESPERINE_AVX2 option is on), and run only where the processor has AVX2: the form is
// chosen at preparation (SimdForm.h). VESPERINE_AVX2() says whether that file is in the build.
#if VESPERINE_SSE2() && defined(VESPERINE_AVX2_KERNELS) && VESPERINE_AVX2_KERNELS
#define VESPERINE_AVX2() 1
#else
#define VESPERINE_AVX2() 0
#endif
