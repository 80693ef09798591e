#include "engine/Simd.h"

#include <gtest/gtest.h>

namespace
{
// The scalar build exists to test the scalar forms: it must really compile them, and the
// ordinary build on x86-64 must really compile the vector paths.
TEST(SimdChoice, FollowsTheBuildOption)
{
#if VESPERINE_EXPECT_SCALAR
    EXPECT_EQ(VESPERINE_SSE2(), 0);
#elif defined(__x86_64__) || defined(_M_X64)
    EXPECT_EQ(VESPERINE_SSE2(), 1);
#else
    GTEST_SKIP() << "no vector path for this processor";
#endif
}
} // namespace
