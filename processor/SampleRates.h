#pragma once

namespace quillwave
{
/** A closed range of sample rates in hertz. */
struct SampleRateRange
{
    double lowest;
    double highest;

    /** False for NaN, infinities, zero and negative rates as for any rate outside. */
    [[nodiscard]] constexpr bool contains(double rate) const noexcept
    {
        return rate >= lowest && rate <= highest;
    }
};

/** The rates the reverb runs at: every rate hosts and interfaces offer, from 8 kHz to 768 kHz.
    Far below, the network's shortest lines fall under a few samples and the tank runs away; far
    above, the delay memory grows absurd, its sample counts overflow and float read positions
    lose whole samples. */
inline constexpr SampleRateRange supportedSampleRates{8000.0, 768000.0};
} // namespace quillwave
