#include "engine/FiniteSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
float fromBits(std::uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint32_t toBits(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

/** Floats of every exponent and sign with mantissas at both ends and in between: zeros,
    subnormals, normals, the largest finite values, infinities and NaNs of several payloads. */
std::vector<float> everyKindOfFloat()
{
    std::vector<float> values;
    for (std::uint32_t sign = 0; sign < 2; ++sign)
        for (std::uint32_t exponent = 0; exponent < 256; ++exponent)
            for (const std::uint32_t mantissa : {0u, 1u, 0x2aaaaau, 0x400000u, 0x7fffffu})
                values.push_back(fromBits(sign << 31 | exponent << 23 | mantissa));
    return values;
}

bool isInfinityOrNaN(float x)
{
    return (toBits(x) & 0x7f800000u) == 0x7f800000u;
}

// Each value at every position of runs from 1 to 9 samples, so that the four-wide loop and the
// tail both meet it, copied into another array and in place.
TEST(FiniteSamples, CopyKeepsEveryFiniteBitPatternAndSilencesTheRest)
{
    for (const float value : everyKindOfFloat())
        for (int n = 1; n <= 9; ++n)
            for (int at = 0; at < n; ++at)
            {
                std::vector<float> source(static_cast<size_t>(n), 0.25f);
                source[static_cast<size_t>(at)] = value;
                std::vector<float> copy(source.size(), -1.0f);
                vesperine::copyFinite(source.data(), copy.data(), n);
                auto inPlace = source;
                vesperine::copyFinite(inPlace.data(), inPlace.data(), n);

                const auto expected = isInfinityOrNaN(value) ? 0u : toBits(value);
                ASSERT_EQ(toBits(copy[static_cast<size_t>(at)]), expected) << toBits(value);
                ASSERT_EQ(toBits(inPlace[static_cast<size_t>(at)]), expected) << toBits(value);
                copy[static_cast<size_t>(at)] = 0.25f;
                ASSERT_EQ(copy, std::vector<float>(source.size(), 0.25f)) << "neighbours changed";
            }
}

TEST(FiniteSamples, BlockCheckFindsAnyInfinityOrNaNAnywhere)
{
    for (const float value : everyKindOfFloat())
        for (int n = 1; n <= 9; ++n)
            for (int at = 0; at < n; ++at)
            {
                std::vector<float> block(static_cast<size_t>(n), -3.0e38f);
                block[static_cast<size_t>(at)] = value;
                ASSERT_EQ(vesperine::allFinite(block.data(), n), !isInfinityOrNaN(value))
                    << toBits(value) << " at " << at << " of " << n;
            }
    EXPECT_TRUE(vesperine::allFinite(nullptr, 0));
}

/** Counts its resets, as a kernel of the signal path would be reset. */
struct CountingKernel
{
    void reset() noexcept { ++resets; }
    int resets = 0;
};

TEST(FiniteSamples, AKernelIsResetAndItsOutputSilencedOnlyWhenTheOutputIsNotFinite)
{
    CountingKernel kernel;
    std::vector<float> output{1.0f, -2.0f, 3.0e38f, 0.5f, 7.0f};
    const auto finite = output;
    vesperine::resetIfNonFinite(kernel, output.data(), 5);
    EXPECT_EQ(kernel.resets, 0);
    EXPECT_EQ(output, finite);

    output[4] = fromBits(0xff800000u); // minus infinity, in the four-wide loop's tail
    vesperine::resetIfNonFinite(kernel, output.data(), 5);
    EXPECT_EQ(kernel.resets, 1);
    EXPECT_EQ(output, std::vector<float>(5, 0.0f));
}
} // namespace
