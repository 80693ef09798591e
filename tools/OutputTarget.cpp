#include "tools/OutputTarget.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace quillwave::render
{
namespace
{
const char* describeSpecialFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISFIFO(mode))
        return "is a named pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}
} // namespace

juce::Result findOutputTarget(const juce::String& what, const juce::File& requested,
                              juce::File& target)
{
    const auto name = what + " '" + requested.getFullPathName() + "' ";
    const auto path = requested.getFullPathName().toStdString();
    struct stat entry = {};
    // Nothing there (or nothing that can be looked at, and so nothing that can be created): the
    // write itself then reports why it fails.
    if (lstat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode))
    {
        target = requested;
        return juce::Result::ok();
    }
    if (!S_ISLNK(entry.st_mode))
        return juce::Result::fail(name + describeSpecialFile(entry.st_mode));

    // Writing through the link replaces the file it names; the temporary file then lies beside
    // that file, on its file system, so that moving it into place is a rename.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (real == nullptr)
        return juce::Result::fail(name + "is a symbolic link that leads to no existing file");
    struct stat linked = {};
    if (stat(real.get(), &linked) != 0)
        return juce::Result::fail(name + "cannot be examined");
    if (!S_ISREG(linked.st_mode))
        return juce::Result::fail(name + "is a symbolic link to '" + juce::String(real.get()) +
                                  "', which " + describeSpecialFile(linked.st_mode));
    target = juce::File(juce::String(real.get()));
    return juce::Result::ok();
}
} // namespace quillwave::render
