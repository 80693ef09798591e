#include "presets/SettingsManager.h"

#include "presets/DocumentFile.h"
#include "presets/NumberText.h"
#include "presets/XmlNestingLimit.h"

#include <filesystem>
#include <system_error>

namespace
{
/** True when the framework may read the file: there is none yet, or it is a regular file of
    bounded size whose text is a properties document that passes the XML checks. The framework
    also parses every stored value again as XML when it saves, so each value must pass them too. */
bool mayBeRead(const juce::File& file)
{
    if (!file.exists())
        return true;
    const auto text = quillwave::readDocumentText(file);
    if (!text)
        return false;
    const auto document = quillwave::parseXmlWithinNestingLimit(*text);
    if (document == nullptr || !document->hasTagName("PROPERTIES"))
        return false;
    for (const auto* entry : document->getChildWithTagNameIterator("VALUE"))
    {
        const auto* child = entry->getFirstChildElement();
        const auto value =
            child != nullptr
                ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                : entry->getStringAttribute("val");
        if (!quillwave::isXmlNestingWithinLimit(value))
            return false;
    }
    return true;
}

std::unique_ptr<juce::PropertiesFile> openIfReadable(juce::PropertiesFile::Options options,
                                                     bool commonToAllUsers)
{
    options.commonToAllUsers = commonToAllUsers;
    if (!mayBeRead(options.getDefaultFile()))
        return {};
    return std::make_unique<juce::PropertiesFile>(options);
}

/** A file that exists and that nobody may write, or that this process may not write. */
bool isReadOnly(const juce::File& file)
{
    if (!file.exists())
        return false;
    std::error_code error;
    const auto permissions =
        std::filesystem::status(file.getFullPathName().toStdString(), error).permissions();
    using std::filesystem::perms;
    return error ||
           (permissions & perms::all &
            (perms::owner_write | perms::group_write | perms::others_write)) == perms::none ||
           !file.hasWriteAccess();
}

/** Writes the file when it holds unsaved changes. The framework writes a new file and moves it
    over the old one, which would replace a read-only file with a writable one and give a
    replaced file the default permissions: a read-only file is left alone (a failed write, tried
    again later), and a replaced file gets its permissions back. */
void saveIfNeeded(juce::PropertiesFile& settings)
{
    const juce::ScopedLock lock(settings.getLock());
    if (!settings.needsToBeSaved())
        return;
    const auto file = settings.getFile();
    if (isReadOnly(file))
        return;

    const auto path = file.getFullPathName().toStdString();
    std::error_code error;
    const auto existed = file.existsAsFile();
    const auto before = std::filesystem::status(path, error).permissions();
    if (settings.save() && existed && !error)
        std::filesystem::permissions(path, before, error);
}
} // namespace

SettingsManager::SettingsManager() = default;

SettingsManager::~SettingsManager()
{
    for (auto* settings : {userSettings.get(), commonSettings.get()})
        if (settings != nullptr)
        {
            saveIfNeeded(*settings);
            // What could not be written stays unwritten: the framework's own save on
            // destruction would not ask whether the file is read-only.
            settings->setNeedsToBeSaved(false);
        }
    userSettings.reset();
    commonSettings.reset();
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
    // Every change is saved at once by setValue; the framework's delayed save would write behind
    // the read-only check's back.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::PropertiesFile* SettingsManager::getUserSettings()
{
    if (!filesOpened)
    {
        filesOpened = true;
        const auto options = getOptions();
        commonSettings = openIfReadable(options, true);
        userSettings = openIfReadable(options, false);
        if (userSettings != nullptr)
            userSettings->setFallbackPropertySet(commonSettings.get());
    }
    return userSettings != nullptr && userSettings->isValidFile() ? userSettings.get() : nullptr;
}

void SettingsManager::setValue(juce::String key, double value)
{
    auto* props = getUserSettings();
    if (props == nullptr)
        return;

    props->setValue(key, juce::var(value));
    saveIfNeeded(*props);
}

double SettingsManager::getDoubleValue(juce::String key, double defaultValue)
{
    const auto* props = getUserSettings();
    if (props == nullptr)
        return defaultValue;
    const auto* fallback = props->getFallbackPropertySet();
    if (!props->containsKey(key) && (fallback == nullptr || !fallback->containsKey(key)))
        return defaultValue;
    // Read here rather than by the framework, whose number reading overflows on huge exponents.
    const auto number = quillwave::parseNumberText(props->getValue(key));
    return number ? *number : defaultValue;
}
