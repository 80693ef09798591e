#pragma once

// Every block runs the whole audio path once, and its code together is larger than the
// processor's first-level instruction cache: at small blocks the misses cost more than the
// arithmetic. Paths that seldom run (sample-by-sample fallbacks, the SSE2 chunks when AVX2 runs)
// are therefore kept out of line, so that the code that runs every block stays compact.
#if defined(__GNUC__)
#define VESPERINE_OUT_OF_LINE __attribute__((noinline))
#define VESPERINE_COLD __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define VESPERINE_OUT_OF_LINE __declspec(noinline)
#define VESPERINE_COLD __declspec(noinline)
#else
#define VESPERINE_OUT_OF_LINE
#define VESPERINE_COLD
#endif
