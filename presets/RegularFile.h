#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace quillwave
{
/** The largest preset, state or settings file that is read: some thousand times the size of a
    real one (about a kilobyte), yet small enough that reading it costs nothing. */
constexpr std::size_t maxDocumentFileBytes = 1 << 20;

/** True when the path names a regular file, directly or through symbolic links. A FIFO, a
    device, a socket or a folder is not one; finding out never blocks. */
[[nodiscard]] bool isRegularFile(const juce::File& file);

/** The whole content of a regular file of at most maxBytes bytes; nothing for anything else (a
    missing or unreadable file, a FIFO, a device such as /dev/zero, a folder, or a larger file).
    The file is opened without waiting for a writer and checked as opened, so it cannot be
    swapped for something else between the check and the read. */
[[nodiscard]] std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file,
                                                               std::size_t maxBytes);
} // namespace quillwave
