#pragma once

namespace vesperine
{
/** Catmull-Rom cubic through four neighbours at fraction f between x0 and x1; exactly x0 at f 0. */
inline float catmullRom(float xm1, float x0, float x1, float x2, float f) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * f + c2) * f + c1) * f + x0;
}

/** Cubic read at position p in [0, length] of a circular buffer: every neighbour index, x0's
    included, is brought into range with one correction, so p equal to length reads slot 0. */
inline float readCubic(const float* buffer, int length, float p) noexcept
{
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    int im1 = i - 1;
    if (im1 < 0)
        im1 += length;
    int i0 = i;
    if (i0 >= length)
        i0 -= length;
    int i1 = i + 1;
    if (i1 >= length)
        i1 -= length;
    int i2 = i + 2;
    if (i2 >= length)
        i2 -= length;
    return catmullRom(buffer[im1], buffer[i0], buffer[i1], buffer[i2], f);
}
} // namespace vesperine
