#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace hosttest
{
namespace
{
std::unique_ptr<juce::AudioPluginFormat> makeFormat(Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

juce::String bundleIdentifier(Format format)
{
    // LV2 plug-ins are named by their URI; the format finds the bundle through LV2_PATH.
    if (format == Format::vst3)
        return VESPERINE_VST3_BUNDLE;
    return VESPERINE_LV2_URI;
}
} // namespace

HostedPlugin::HostedPlugin(Format format)
{
    formats.addFormat(makeFormat(format).release());
    auto& pluginFormat = *formats.getFormat(0);

    // LV2 hosts load every bundle of a search path and then name plug-ins by URI.
    if (format == Format::lv2)
        pluginFormat.searchPathsForPlugins(
            juce::FileSearchPath(
                juce::File(VESPERINE_LV2_BUNDLE).getParentDirectory().getFullPathName()),
            true, false);

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat.findAllTypesForFile(found, bundleIdentifier(format));
    if (found.isEmpty())
        ADD_FAILURE() << "no plug-in found in " << bundleIdentifier(format);
    else
        description = *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance(double sampleRate,
                                                                        int blockSize)
{
    juce::String error;
    auto instance = formats.createPluginInstance(description, sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not create the plug-in: " << error;
    return instance;
}

void runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace hosttest
