#include "presets/RegularFile.h"

#if JUCE_WINDOWS
#include <memory>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillwave
{
#if JUCE_WINDOWS
bool isRegularFile(const juce::File& file)
{
    return file.existsAsFile();
}

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, std::size_t maxBytes)
{
    if (!file.existsAsFile() || file.getSize() > static_cast<juce::int64>(maxBytes))
        return std::nullopt;
    juce::FileInputStream stream{file};
    if (!stream.openedOk())
        return std::nullopt;
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out{bytes, false};
    // Reads one byte past the limit, so a file that grew after the size was taken is refused.
    out.writeFromInputStream(stream, static_cast<juce::int64>(maxBytes) + 1);
    out.flush();
    if (bytes.getSize() > maxBytes)
        return std::nullopt;
    return bytes;
}
#else
namespace
{
/** Owns an open file descriptor. */
class Descriptor
{
public:
    explicit Descriptor(int fdIn) noexcept : fd(fdIn) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int get() const noexcept { return fd; }

private:
    int fd;
};
} // namespace

bool isRegularFile(const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, std::size_t maxBytes)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const Descriptor fd{
        ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat status
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < 0 || static_cast<std::size_t>(status.st_size) > maxBytes)
        return std::nullopt;

    // One byte more than the limit is asked for, so a file that grew after fstat is refused.
    juce::MemoryBlock bytes{maxBytes + 1};
    std::size_t filled = 0;
    while (filled < bytes.getSize())
    {
        const auto got = ::read(fd.get(), static_cast<char*>(bytes.getData()) + filled,
                                bytes.getSize() - filled);
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxBytes)
        return std::nullopt;
    bytes.setSize(filled);
    return bytes;
}
#endif
} // namespace quillwave
