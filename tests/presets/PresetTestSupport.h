#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace presettest
{
/** A folder of its own below the system's temporary folder, removed again afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("vesperine-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    [[nodiscard]] const juce::File& get() const noexcept { return folder; }
    [[nodiscard]] juce::File child(const juce::String& relativePath) const
    {
        return folder.getChildFile(relativePath);
    }
    /** Writes the text to the file below this folder (creating subfolders) and returns it. */
    juce::File write(const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = child(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text, false, false, "\n");
        return file;
    }

private:
    juce::File folder;
};

/** Every parameter's value in its own range, by identifier. */
using Values = std::map<juce::String, float>;

inline juce::RangedAudioParameter& parameter(QuillwaveTemplateAudioProcessor& processor,
                                             const juce::String& id)
{
    auto* found = processor.getValueTreeState().getParameter(id);
    if (found == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return *found;
}

inline float value(QuillwaveTemplateAudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter(processor, id);
    return p.convertFrom0to1(p.getValue());
}

inline void setValue(QuillwaveTemplateAudioProcessor& processor, const juce::String& id,
                     float plainValue)
{
    auto& p = parameter(processor, id);
    p.setValueNotifyingHost(p.convertTo0to1(plainValue));
}

inline Values values(QuillwaveTemplateAudioProcessor& processor)
{
    Values result;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            result[ranged->paramID] = ranged->convertFrom0to1(ranged->getValue());
    return result;
}

/** Values away from every default, exactly representable in each parameter's range. */
inline const Values& nonDefaultValues()
{
    static const Values chosen{{"PreDelay", -250.0f}, {"Size", 64.0f},       {"Pitch", -5.0f},
                               {"Decay", 12.5f},      {"Brightness", 40.0f}, {"Frequency", 2.0f},
                               {"Depth", 75.0f},      {"Input", 36.0f},      {"Send", 49.0f},
                               {"Return", 81.0f}};
    return chosen;
}

inline void setValues(QuillwaveTemplateAudioProcessor& processor, const Values& chosen)
{
    for (const auto& [id, plain] : chosen)
        setValue(processor, id, plain);
}

inline void expectValues(QuillwaveTemplateAudioProcessor& processor, const Values& expected)
{
    for (const auto& [id, plain] : expected)
        EXPECT_NEAR(value(processor, id), plain, 1.0e-4f * (1.0f + std::abs(plain))) << id;
}

/** A preset document as this plug-in writes it, with the parameter element's content given as XML
    text (normally its records). */
inline juce::String presetText(const juce::String& records, const juce::String& root = "Quillwave",
                               const juce::String& productAttribute = " product=\"Vesperine v2\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + productAttribute +
           " version=\"2.1.2\"><Parameters>" + records + "</Parameters></" + root + ">";
}

inline juce::String record(const juce::String& id, const juce::String& plainValue)
{
    return "<PARAM id=\"" + id + "\" value=\"" + plainValue + "\"/>";
}

/** A host state chunk framed as juce::AudioProcessor::copyXmlToBinary frames it (magic number,
    length, text, a zero byte), around any bytes; without the zero byte when asked, so that the
    block ends exactly where the text does. */
inline juce::MemoryBlock stateChunk(const std::string& bytes, bool zeroEnded = true)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt((int)bytes.size() + (zeroEnded ? 1 : 0));
    out.write(bytes.data(), bytes.size());
    if (zeroEnded)
        out.writeByte(0);
    return out.getMemoryBlock();
}

/** Records the incompatible-preset alerts a preset manager raises. */
struct AlertRecorder
{
    struct Alert
    {
        juce::String title;
        juce::String message;
    };

    explicit AlertRecorder(quillwave::PresetManager& manager)
    {
        manager.setAlertPresenter(
            [this](const juce::String& title, const juce::String& message) {
                alerts.push_back({title, message});
            });
    }

    std::vector<Alert> alerts;
};

/** Counts change messages from a broadcaster and the thread they arrived on. */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter(juce::ChangeBroadcaster& source) : broadcaster(source)
    {
        broadcaster.addChangeListener(this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener(this); }

    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        ++count;
        onMessageThread =
            onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
    bool onMessageThread = true;
};
} // namespace presettest
