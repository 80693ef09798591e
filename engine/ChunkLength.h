#pragma once

namespace vesperine
{
/** The most samples the engine's block paths work on at a time. Their scratch arrays are this
    long and live on the stack, so a longer block is taken in chunks of this length. */
inline constexpr int chunkLength = 64;
} // namespace vesperine
