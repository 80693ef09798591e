#pragma once

#include <benchmark/benchmark.h>

namespace benchsupport
{
/** Reports the time of one frame (one sample on each channel) as "per_frame", for benchmarks
    whose every iteration processes the given number of frames. */
inline void reportTimePerFrame(benchmark::State& state, int framesPerIteration)
{
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(framesPerIteration),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
} // namespace benchsupport
