#pragma once

#include <juce_core/juce_core.h>

namespace quillwave::render
{
/** Makes SIGINT and SIGTERM delete every TemporaryOutputFile that exists at that moment before
    the signal ends the process as it would have without the handler. Call once, early. */
void deleteTemporaryOutputsOnInterrupt();

/** A file written beside its destination and moved into place only by commit(), so that a
    failed run leaves the destination as it was. It is deleted when the object goes, when the
    run stops on an error, and by the handler above when the run is interrupted. */
class TemporaryOutputFile
{
public:
    explicit TemporaryOutputFile(const juce::File& destination);
    ~TemporaryOutputFile();

    TemporaryOutputFile(const TemporaryOutputFile&) = delete;
    TemporaryOutputFile& operator=(const TemporaryOutputFile&) = delete;

    /** False when the interrupt handler could not take the file's path (too long, or too many
        files at once); such a file must not be written. */
    [[nodiscard]] bool isProtected() const noexcept { return slot >= 0; }

    [[nodiscard]] const juce::File& getFile() const noexcept { return temporary.getFile(); }
    [[nodiscard]] const juce::File& getTargetFile() const noexcept
    {
        return temporary.getTargetFile();
    }

    /** Moves the written file over the destination. */
    [[nodiscard]] bool commit();

private:
    juce::TemporaryFile temporary;
    const int slot;
};
} // namespace quillwave::render
