/*
 * Keeps numbers by key in a per-user XML settings file through juce::ApplicationProperties. The
 * constructor must hand over the options first, since they decide where the file lives. Both
 * accessors then check that the file could be loaded, and the destructor writes what is pending
 * before it closes.
 */
#include "presets/SettingsManager.h"

SettingsManager::SettingsManager()
{
    appProperties.setStorageParameters(getOptions());
}

SettingsManager::~SettingsManager()
{
    appProperties.saveIfNeeded();
    appProperties.closeFiles();
}

juce::PropertiesFile::Options SettingsManager::getOptions() const
{
    juce::PropertiesFile::Options options;
    options.applicationName = appName;
    options.filenameSuffix = ".settings";
    options.folderName = companyName + "/" + appName + "/";
#if JUCE_LINUX || JUCE_BSD
    // The framework puts the folder straight below the home folder; per-user settings on these
    // systems live below ~/.config.
    options.folderName = ".config/" + options.folderName;
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

void SettingsManager::setValue(juce::String key, double value)
{
    auto* props = appProperties.getUserSettings();
    // A file that does not exist yet counts as valid, so the first save can create it.
    if (props == nullptr || !props->isValidFile())
        return;

    props->setValue(key, juce::var(value));
    const juce::ScopedLock lock(props->getLock());
    // The lock keeps other threads from changing a value during the write.
    props->saveIfNeeded();
}

double SettingsManager::getDoubleValue(juce::String key, double defaultValue)
{
    auto* props = appProperties.getUserSettings();
    if (props == nullptr || !props->isValidFile())
        return defaultValue;
    return props->getDoubleValue(key, defaultValue);
}
