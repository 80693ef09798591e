#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Per-user settings kept between uses in one XML properties file below the user's
    application-data folder. Every change is written at once; a file that exists but fails to
    load is never written over, and neither is a read-only one. */
class SettingsManager
{
public:
    SettingsManager();
    ~SettingsManager();

    /** Stores the value under the key and writes the file; dropped when the file is damaged. */
    void setValue(juce::String key, double value);

    /** The stored value, or the default when there is none, it is not a number or the file is
        damaged. */
    [[nodiscard]] double getDoubleValue(juce::String key, double defaultValue);

private:
    [[nodiscard]] juce::PropertiesFile::Options getOptions() const;
    /** The user's file, opened on first use; null when it exists but may not be read. */
    [[nodiscard]] juce::PropertiesFile* getUserSettings();

    const juce::String companyName{"Quillwave"};
    const juce::String appName{"Vesperine v2"};
    // The user's file and its all-users companion, which supplies keys the user's file lacks.
    // Each is opened only when its file passed the checks that come before the framework reads
    // it, so a damaged companion leaves the user's file usable.
    bool filesOpened = false;
    std::unique_ptr<juce::PropertiesFile> commonSettings;
    std::unique_ptr<juce::PropertiesFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsManager)
};
