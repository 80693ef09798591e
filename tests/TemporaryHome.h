#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport
{
/** A temporary folder that HOME points at while the object lives, so a test reads and writes
    per-user settings of its own and never the user's; the old HOME comes back afterwards. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        folder.createDirectory();
        if (const char* old = std::getenv("HOME"))
            previousHome = old;
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome)
            setenv("HOME", previousHome->c_str(), 1);
        else
            unsetenv("HOME");
        folder.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    [[nodiscard]] const juce::File& get() const noexcept { return folder; }

    [[nodiscard]] juce::File child(const juce::String& relativePath) const
    {
        return folder.getChildFile(relativePath);
    }

    /** Where the plug-in keeps its per-user settings below this home. */
    [[nodiscard]] juce::File settingsFile() const
    {
        return child(".config/Quillwave/Vesperine v2/Vesperine v2.settings");
    }

private:
    juce::File folder{juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("vesperine-home-" + juce::Uuid().toString())};
    std::optional<std::string> previousHome;
};
} // namespace testsupport
