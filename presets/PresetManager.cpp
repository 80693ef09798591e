#include "presets/PresetManager.h"

#include "presets/DocumentFile.h"
#include "presets/NumberText.h"
#include "processor/ProductConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillwave
{
namespace
{
// The parameter store's record of one parameter in its tree: this element type with the
// parameter's identifier and its value in the parameter's own range.
const juce::Identifier parameterType{"PARAM"};
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};

void showNativeAlert(const juce::String& title, const juce::String& message)
{
    juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title,
                                                message);
}

// Full paths without regard to letter case, on every platform, so the order of the presets does
// not depend on the file system. Names that differ only in case (possible where the file system
// tells them apart) are put in a fixed order by their exact text, so each keeps one place.
bool comesBefore(const juce::File& a, const juce::File& b)
{
    const auto ignoringCase = a.getFullPathName().compareIgnoreCase(b.getFullPathName());
    if (ignoringCase != 0)
        return ignoringCase < 0;
    return a.getFullPathName().compare(b.getFullPathName()) < 0;
}

// The current file's place in the list: its exact path first, so that of two names differing
// only in case each finds itself; else any entry equal ignoring case, for a path spelt in
// another case than the file's.
const juce::File* findCurrent(const juce::Array<juce::File>& files, const juce::File& current)
{
    const auto& path = current.getFullPathName();
    const auto exact =
        std::find_if(files.begin(), files.end(),
                     [&path](const juce::File& file) { return file.getFullPathName() == path; });
    if (exact != files.end())
        return exact;
    return std::find_if(files.begin(), files.end(),
                        [&path](const juce::File& file)
                        { return file.getFullPathName().equalsIgnoreCase(path); });
}
} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& store)
    : PresetManager(store, defaultPresetPath)
{
}

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& store,
                             juce::String factoryDefaultPathIn)
    : valueTreeState(store), factoryDefaultPath(std::move(factoryDefaultPathIn)),
      currentPresetPath(factoryDefaultPath), alertPresenter(showNativeAlert)
{
}

void PresetManager::setCurrentPresetPath(juce::String newPath)
{
    {
        const juce::ScopedLock lock(pathLock);
        currentPresetPath = std::move(newPath);
    }
    sendChangeMessage();
}

juce::String PresetManager::getCurrentPresetPath() const
{
    const juce::ScopedLock lock(pathLock);
    return currentPresetPath;
}

juce::String PresetManager::getCurrentPresetName() const
{
    return juce::File(getCurrentPresetPath()).getFileNameWithoutExtension();
}

juce::File PresetManager::getCurrentPresetFolder() const
{
    return juce::File(getCurrentPresetPath()).getParentDirectory();
}

juce::Array<juce::File> PresetManager::getPresetFiles() const
{
    return juce::FileSearchPath(getCurrentPresetFolder().getFullPathName())
        .findChildFiles(juce::File::findFiles, false, presetWildcard);
}

void PresetManager::loadNextPreset()
{
    loadNeighbour(1);
}

void PresetManager::loadPreviousPreset()
{
    loadNeighbour(-1);
}

void PresetManager::loadNeighbour(int step)
{
    auto files = getPresetFiles();
    std::sort(files.begin(), files.end(), comesBefore);

    const auto* const found = findCurrent(files, juce::File(getCurrentPresetPath()));
    if (found == files.end())
    {
        loadPreset(juce::File(factoryDefaultPath));
        return;
    }

    const auto count = files.size();
    const auto index = (int)(found - files.begin());
    loadPreset(files[(index + step + count) % count]);
}

void PresetManager::savePreset(juce::File file)
{
    auto document = makeDocument();
    document.setAttribute("product", productName);
    document.setAttribute("version", productVersion);
    if (document.writeTo(file, juce::XmlElement::TextFormat()))
        setCurrentPresetPath(file.getFullPathName());
}

void PresetManager::loadPreset(juce::File file)
{
    // Only a regular file of bounded size is read, once, and its text is checked before the
    // framework parses it.
    const auto document = parseDocumentFile(file);
    if (document == nullptr)
        return;

    if (document->getTagName() != makerName ||
        document->getStringAttribute("product") != productName)
    {
        showIncompatiblePresetAlert(file.getFileNameWithoutExtension());
        return;
    }

    const auto* parameters = findParameterElement(*document);
    if (parameters == nullptr)
        return;

    replaceParameters(*parameters);
    setCurrentPresetPath(file.getFullPathName());
}

void PresetManager::showIncompatiblePresetAlert(juce::String presetName)
{
    alertPresenter(makerName + " " + productName,
                   "Unable to read data from preset \"" + presetName +
                       "\": incompatible format. Please remove this file from the preset folder.");
}

void PresetManager::setAlertPresenter(AlertPresenter presenter)
{
    alertPresenter = std::move(presenter);
}

juce::XmlElement PresetManager::getStateXml() const
{
    auto document = makeDocument();
    document.setAttribute("presetPath", getCurrentPresetPath());
    return document;
}

void PresetManager::setStateFromXml(const juce::XmlElement* xml)
{
    if (xml == nullptr || xml->getTagName() != makerName)
        return;

    if (const auto* parameters = findParameterElement(*xml))
        replaceParameters(*parameters);

    const auto path = xml->getStringAttribute("presetPath");
    if (path.isNotEmpty())
        setCurrentPresetPath(path);
}

juce::XmlElement PresetManager::makeDocument() const
{
    juce::XmlElement root{makerName};
    // The store's copy is made under its lock with every parameter's latest value written into
    // it; the live tree may lag behind the parameters and may be changing on the message thread.
    if (auto parameters = valueTreeState.copyState().createXml())
        root.addChildElement(parameters.release());
    return root;
}

const juce::XmlElement* PresetManager::findParameterElement(const juce::XmlElement& root) const
{
    // The element name is matched ignoring case, which the framework's own lookup allows but
    // asserts against; hence the explicit loop.
    const auto type = valueTreeState.copyState().getType().toString();
    for (const auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(type))
            return child;
    return nullptr;
}

void PresetManager::replaceParameters(const juce::XmlElement& parameters)
{
    auto tree = juce::ValueTree::fromXml(parameters);
    if (!tree.isValid())
        return;

    // Each listed value is read here and handed on as a number, so the store never reads the
    // document's text itself. A value that is not a number, or one that is not finite as a
    // float ("nan", "inf", "1e999", "1e300"), would reach the audio path as garbage, NaN or
    // infinity: such a parameter keeps its present value instead.
    for (auto child : tree)
    {
        const auto* present = valueTreeState.getRawParameterValue(child[idProperty].toString());
        if (present == nullptr || !child.hasProperty(valueProperty))
            continue;
        const auto& listed = child[valueProperty];
        const auto number = listed.isString() ? parseNumberText(listed.toString()) : std::nullopt;
        const auto usable = number && std::isfinite(*number) &&
                            std::abs(*number) <= std::numeric_limits<float>::max();
        child.setProperty(valueProperty,
                          usable ? static_cast<double>(static_cast<float>(*number))
                                 : static_cast<double>(present->load()),
                          nullptr);
    }

    // A parameter the document does not list keeps its value. Its record goes into the new tree
    // too: the store does not write it there by itself, and a state or preset saved later
    // without it would give that parameter its default when read back.
    for (auto* parameter : valueTreeState.processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            if (!tree.getChildWithProperty(idProperty, ranged->paramID).isValid())
                tree.appendChild(
                    juce::ValueTree{
                        parameterType,
                        {{idProperty, ranged->paramID},
                         {valueProperty,
                          valueTreeState.getRawParameterValue(ranged->paramID)->load()}}},
                    nullptr);

    valueTreeState.replaceState(tree);
}
} // namespace quillwave
