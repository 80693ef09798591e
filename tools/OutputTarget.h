#pragma once

#include <juce_core/juce_core.h>

namespace quillwave::render
{
/** Finds the file that writing `requested` replaces. A path that does not exist yet is used as
    it is; an existing regular file too. A symbolic link is followed to the regular file it
    points at, which is replaced while the link stays; a link to nothing is refused. Anything
    else that exists (a folder, a device such as /dev/null, a FIFO, a socket) is refused and
    never replaced, whoever runs the tool. On failure the message completes `what` + " '...' ",
    e.g. "the output '/dev/null' is a device, not a regular file". */
[[nodiscard]] juce::Result findOutputTarget(const juce::String& what, const juce::File& requested,
                                            juce::File& target);
} // namespace quillwave::render
