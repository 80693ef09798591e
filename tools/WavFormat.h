#pragma once

#include "tools/WavLayout.h"

#include <cstdint>

namespace quillwave::render
{
/** How a WAV file's samples are stored, as its format chunk says. */
struct WavSampleFormat
{
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    int bytesPerFrame = 0;
};

/** Decodes the format chunk and accepts only the encodings that the framework's WAV reader
    turns into the right sample values: integer PCM of 8, 16, 24 or 32 bits and 32-bit float,
    plainly tagged or as WAVE_FORMAT_EXTENSIBLE, with a block alignment that matches. Fails
    with a phrase that completes "the input '...' " in one line. */
[[nodiscard]] juce::Result readSampleFormat(const WavLayout& layout, WavSampleFormat& format);
} // namespace quillwave::render
