/*
 * Supplies pi and seeded noise, so a test given the same seed gets the same samples on each run.
 */
#pragma once

#include <cstddef>
#include <vector>

namespace engine_test
{
constexpr double pi = 3.141592653589793;

/** Reproducible white noise in [-0.5, 0.5) from a linear congruential generator. */
class Noise
{
public:
    explicit Noise(unsigned seed) : state(seed) {}

    float next()
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the quotient stays below 1 and the result
        // below 0.5.
        return static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }

private:
    unsigned state;
};

inline std::vector<float> noise(size_t n, unsigned seed)
{
    Noise source(seed);
    std::vector<float> v(n);
    for (auto& x : v)
        x = source.next();
    return v;
}
} // namespace engine_test
