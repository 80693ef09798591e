#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quillwave::render
{
/** Opens a WAV file for its samples alone. The chunk structure and the format are checked
    first (see readWavLayout and readSampleFormat), and the framework's reader is then given a
    view of the file that holds only the format and data chunks: it never sees the metadata
    chunks it would otherwise parse (iXML, axml, bext, LIST, cue, smpl and the rest), and never
    reads past the data the file really holds. The view reads the file as it goes, nothing is
    copied. Fails with a phrase that completes "the input '...' " in one line. */
[[nodiscard]] juce::Result openWavReader(std::unique_ptr<juce::InputStream> file,
                                         std::unique_ptr<juce::AudioFormatReader>& reader);
} // namespace quillwave::render
