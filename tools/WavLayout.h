#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace quillwave::render
{
/** Where a WAV file keeps its audio, found by walking its RIFF chunks without reading any chunk
    other than the format chunk. */
struct WavLayout
{
    /** The start of the format chunk, at most `keptFormatBytes` of it: nothing past that
        describes how the samples are stored. */
    std::vector<char> formatChunk;
    /** Byte offset and length of the data chunk's samples in the file. */
    juce::int64 dataStart = 0;
    juce::int64 dataLength = 0;
};

inline constexpr size_t keptFormatBytes = 40;

/** Walks the RIFF (or RF64) chunk structure of `file` and checks every stated length against
    the stream's real length: the RIFF size, each chunk's size and padding, the data length.
    Fails with a phrase that completes "the input '...' " in one line, e.g. "is damaged: ...",
    when the structure lies, is cut off, or lacks a format or data chunk. */
[[nodiscard]] juce::Result readWavLayout(juce::InputStream& file, WavLayout& layout);
} // namespace quillwave::render
