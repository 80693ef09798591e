#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Per-user settings kept between uses in one XML properties file below the user's
    application-data folder. Every change is written at once; a file that exists but fails to
    load is never written over. */
class SettingsManager
{
public:
    SettingsManager();
    ~SettingsManager();

    /** Stores the value under the key and writes the file; dropped when the file is damaged. */
    void setValue(juce::String key, double value);

    /** The stored value, or the default when there is none or the file is damaged. */
    [[nodiscard]] double getDoubleValue(juce::String key, double defaultValue);

private:
    [[nodiscard]] juce::PropertiesFile::Options getOptions() const;

    const juce::String companyName{"Quillwave"};
    const juce::String appName{"Vesperine v2"};
    juce::ApplicationProperties appProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsManager)
};
