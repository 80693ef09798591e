#pragma once

#include <juce_core/juce_core.h>

#ifndef VESPERINE_COMMON_FILES_ROOT
#if JUCE_WINDOWS
#define VESPERINE_COMMON_FILES_ROOT "C:/Program Files/Common Files/"
#else
#error "VESPERINE_COMMON_FILES_ROOT must name the folder that holds the preset tree"
#endif
#endif

// Texts that several parts of the plug-in must agree on. They have internal linkage on purpose:
// every source file builds its own copy at load time, so no file depends on another file's static
// initialisation order. Within this header the two paths depend on the names declared above them.
namespace quillwave
{
// Parameter identifiers, also the parameters' display names, in host order.
static const juce::String preDelayId{"PreDelay"};
static const juce::String sizeId{"Size"};
static const juce::String pitchId{"Pitch"};
static const juce::String decayId{"Decay"};
static const juce::String brightnessId{"Brightness"};
static const juce::String frequencyId{"Frequency"};
static const juce::String depthId{"Depth"};
static const juce::String inputId{"Input"};
static const juce::String sendId{"Send"};
static const juce::String returnId{"Return"};

static const juce::String makerName{"Quillwave"};
static const juce::String productName{"Vesperine v2"};
static const juce::String productVersion{"2.1.2"};
static const juce::String presetWildcard{"*.qw"};

/** The preset tree: "Factory" and "User" subfolders below this folder, written with forward
    slashes and without a trailing separator. */
static const juce::String presetFolderPath{juce::String(VESPERINE_COMMON_FILES_ROOT) + makerName +
                                           "/" + productName + "/Presets"};
static const juce::String defaultPresetPath{presetFolderPath + "/Factory/Default.qw"};
} // namespace quillwave
