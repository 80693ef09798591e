#include "engine/ParameterSmoother.h"

#include <algorithm>
#include <cmath>

void ParameterSmoother::prepare(float sampleRate, float cutoffHz) noexcept
{
    // The period in samples is formed in single precision (sr x 0.25 for 4 Hz), the rest in
    // double: exp(-2 pi / period) is exp(-2 pi cutoff / sr).
    const float periodSamples = sampleRate * (1.0f / cutoffHz);
    coefficient =
        static_cast<float>(1.0 - std::exp(-6.283185307179586 / static_cast<double>(periodSamples)));
}

void ParameterSmoother::fill(float target, float* destination, int n) noexcept
{
    if (snapState != -1)
    {
        current = target;
        snapState = -1;
    }
    if (current == target)
    {
        std::fill(destination, destination + std::max(n, 0), target);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float next = (target - current) * coefficient + current;
        if (next == current)
        {
            // Come to rest a rounding step short of the target: every further step gives
            // this same value.
            std::fill(destination + i, destination + n, current);
            return;
        }
        current = next;
        destination[i] = current;
    }
}
